#ifndef LUMEQ_PVDWRITER_H
#define LUMEQ_PVDWRITER_H

#include "export/ExportBuffer.h"

#include <QString>

// A ParaView collection (.pvd): the list of a run's data sets with their
// simulated times, so that ParaView opens the run as one animation. The
// whole file is written again, safely, for every data set added, so that
// the file on disk is always complete and lists every frame so far.
class PvdWriter
{
public:
    PvdWriter();

    // Lists `fileName` (relative to the collection's folder) at `time`
    // seconds and writes the collection to `path`. On failure the entry is
    // not kept.
    bool add(const QString& path, double time, const char* fileName);

    int count() const { return entries; }
    const ExportBuffer& bytes() const { return buffer; }
    const QString& errorText() const { return error; }

private:
    // The header and the entries so far; the closing tags follow them only
    // while a file is written.
    ExportBuffer buffer;
    size_t listEnd;
    int entries = 0;
    QString error;
};

#endif
