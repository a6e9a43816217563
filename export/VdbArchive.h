#ifndef LUMEQ_VDBARCHIVE_H
#define LUMEQ_VDBARCHIVE_H

// OpenVDB before Qt: TBB, below it, names a function emit, which Qt's
// headers define as a macro.
#include <openvdb/openvdb.h>

#include "export/ExportBuffer.h"

// OpenVDB's side of the .vdb writers: the library set up once per process,
// and grids laid out as the bytes of a .vdb file in memory, so that the
// file itself is written as every other export is (ExportBuffer::saveAs:
// complete or not at all).
class VdbArchive
{
public:
    // Registers OpenVDB's grid and metadata types; safe to call again and
    // from several threads.
    static void initialise();

    // The grids as one .vdb file, with `time` (seconds of liquid) in the
    // file's metadata, into `buffer`.
    static void encode(const openvdb::GridCPtrVec& grids, double time, ExportBuffer& buffer);
};

#endif
