/*
 * Sets OpenVDB up on first use and serialises grids through a string stream into the caller's
 * buffer, replacing what it held.
 */
#include "export/VdbArchive.h"

#include <openvdb/io/Stream.h>

#include <sstream>

void VdbArchive::initialise()
{
    // A function-local static is initialised once even when threads race here; the others wait
    // until the types are registered.
    static const bool done = [] {
        openvdb::initialize();
        return true;
    }();
    (void)done;
}

void VdbArchive::encode(const openvdb::GridCPtrVec& grids, double time, ExportBuffer& buffer)
{
    initialise();
    openvdb::MetaMap fileMeta;
    fileMeta.insertMeta("time", openvdb::DoubleMetadata(time));
    fileMeta.insertMeta("creator", openvdb::StringMetadata("lumeq"));
    std::ostringstream stream(std::ios_base::out | std::ios_base::binary);
    openvdb::io::Stream(stream).write(grids, fileMeta);
    const std::string bytes = stream.str();
    buffer.clear();
    std::memcpy(buffer.extend(bytes.size()), bytes.data(), bytes.size());
}
