/*
 * Holds the collection's text in one buffer, with listEnd marking where the entries stop; append()
 * and save() both cut back to that mark before they write.
 */
#include "export/PvdWriter.h"

PvdWriter::PvdWriter()
{
    buffer.appendText("<?xml version=\"1.0\"?>\n"
                      "<VTKFile type=\"Collection\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
                      "  <Collection>\n");
    listEnd = buffer.size();
}

void PvdWriter::append(double time, const char* fileName)
{
    // After a save the closing tags still follow the last entry; without this cut the new one
    // would land behind them.
    buffer.truncate(listEnd);
    buffer.appendText("    <DataSet timestep=\"");
    buffer.appendReal(time);
    buffer.appendText("\" group=\"\" part=\"0\" file=\"");
    buffer.appendText(fileName);
    buffer.appendText("\"/>\n");
    listEnd = buffer.size();
    ++entries;
    unsaved = true;
}

bool PvdWriter::save(const QString& path)
{
    buffer.truncate(listEnd);
    buffer.appendText("  </Collection>\n"
                      "</VTKFile>\n");
    if (!buffer.saveAs(path, error))
        return false;
    unsaved = false;
    return true;
}
