#ifndef LUMEQ_PVDWRITER_H
#define LUMEQ_PVDWRITER_H

#include "export/ExportBuffer.h"

#include <QString>

// A ParaView collection (.pvd): the list of a run's data sets with their
// simulated times, so that ParaView opens the run as one animation. The
// list is kept in memory and the whole file written again, safely, by
// save(), so that the file on disk is always complete.
class PvdWriter
{
public:
    PvdWriter();

    // Lists `fileName` (relative to the collection's folder, characters
    // that need no escaping in XML) at `time` seconds.
    void append(double time, const char* fileName);
    // Writes the collection of every data set appended so far to `path`.
    bool save(const QString& path);

    int count() const { return entries; }
    // Whether data sets were appended since the last save.
    bool hasUnsaved() const { return unsaved; }
    const ExportBuffer& bytes() const { return buffer; }
    const QString& errorText() const { return error; }

private:
    // The header and the entries so far; the closing tags follow them only
    // while a file is written.
    ExportBuffer buffer;
    size_t listEnd;
    int entries = 0;
    bool unsaved = false;
    QString error;
};

#endif
