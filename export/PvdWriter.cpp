#include "export/PvdWriter.h"

PvdWriter::PvdWriter()
{
    buffer.appendText("<?xml version=\"1.0\"?>\n"
                      "<VTKFile type=\"Collection\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
                      "  <Collection>\n");
    listEnd = buffer.size();
}

bool PvdWriter::add(const QString& path, double time, const char* fileName)
{
    buffer.truncate(listEnd);
    buffer.appendText("    <DataSet timestep=\"");
    buffer.appendReal(time);
    buffer.appendText("\" group=\"\" part=\"0\" file=\"");
    buffer.appendText(fileName);
    buffer.appendText("\"/>\n");
    const size_t withEntry = buffer.size();
    buffer.appendText("  </Collection>\n"
                      "</VTKFile>\n");
    if (!buffer.saveAs(path, error)) {
        buffer.truncate(listEnd);
        return false;
    }
    listEnd = withEntry;
    ++entries;
    return true;
}
