/*
 * Lays a particle file out in memory, then saves it. The block sizes follow from the particle
 * count alone, so the offsets are worked out first, written into the XML header, and used again to
 * place the bytes. One pass over the particles then fills the eight blocks side by side. The size
 * table, the header's array calls and the block indices must keep one order, since only the index
 * ties them together.
 */
#include "export/VtpWriter.h"

#include "export/RawDensity.h"
#include "fluid/ParticleStore.h"

namespace {

// One appended block: its byte count as a UInt32, then the bytes.
const size_t headerBytes = sizeof(quint32);

// `offset` counts from the byte after the underscore that opens the appended data, and leads to
// the block's UInt32 count, not to its first value.
void appendArray(ExportBuffer& buffer, const char* type, const char* name, int components, size_t offset)
{
    buffer.appendText("        <DataArray type=\"");
    buffer.appendText(type);
    buffer.appendText("\" Name=\"");
    buffer.appendText(name);
    buffer.appendText("\" NumberOfComponents=\"");
    buffer.appendInteger(components);
    buffer.appendText("\" format=\"appended\" offset=\"");
    buffer.appendInteger(static_cast<long long>(offset));
    buffer.appendText("\"/>\n");
}

} // namespace

void VtpWriter::encode(const ParticleStore& particles, const QMatrix4x4& frame, float restDensity)
{
    // Every block fits its UInt32 count: the particle array itself holds
    // less than 2 GB, and the largest block is a quarter of its size.
    const int count = particles.count();
    const size_t n = size_t(count);
    // Block sizes in file order: velocity, density, raw density, pressure,
    // volume, points, connectivity, offsets.
    const size_t sizes[] = { 12 * n, 4 * n, 4 * n, 4 * n, 4 * n, 12 * n, 4 * n, 4 * n };
    constexpr int blocks = int(sizeof sizes / sizeof sizes[0]);
    size_t offsets[blocks];
    size_t total = 0;
    // Each offset steps over the earlier blocks and their counts: for two particles the sizes 24,
    // 8, 8, 8, 8, 24, 8, 8 give offsets 0, 28, 40, 52, 64, 76, 104, 116 and a total of 128.
    for (int b = 0; b < blocks; ++b) {
        offsets[b] = total;
        total += headerBytes + sizes[b];
    }

    buffer.clear();
    buffer.appendText("<?xml version=\"1.0\"?>\n"
                      "<VTKFile type=\"PolyData\" version=\"1.0\" byte_order=\"LittleEndian\" "
                      "header_type=\"UInt32\">\n"
                      "  <PolyData>\n"
                      "    <Piece NumberOfPoints=\"");
    buffer.appendInteger(count);
    buffer.appendText("\" NumberOfVerts=\"");
    buffer.appendInteger(count);
    buffer.appendText("\" NumberOfLines=\"0\" NumberOfStrips=\"0\" NumberOfPolys=\"0\">\n"
                      "      <PointData Scalars=\"density\" Vectors=\"velocity\">\n");
    appendArray(buffer, "Float32", "velocity", 3, offsets[0]);
    appendArray(buffer, "Float32", "density", 1, offsets[1]);
    appendArray(buffer, "Float32", "raw_density", 1, offsets[2]);
    appendArray(buffer, "Float32", "pressure", 1, offsets[3]);
    appendArray(buffer, "Float32", "volume", 1, offsets[4]);
    buffer.appendText("      </PointData>\n"
                      "      <Points>\n");
    appendArray(buffer, "Float32", "Points", 3, offsets[5]);
    buffer.appendText("      </Points>\n"
                      "      <Verts>\n");
    appendArray(buffer, "Int32", "connectivity", 1, offsets[6]);
    appendArray(buffer, "Int32", "offsets", 1, offsets[7]);
    buffer.appendText("      </Verts>\n"
                      "    </Piece>\n"
                      "  </PolyData>\n"
                      "  <AppendedData encoding=\"raw\">\n"
                      "   _");

    char* block[blocks];
    // This room begins right after the underscore, so start + offsets[b] is the place the header
    // names; text appended in between would shift every block.
    char* const start = buffer.extend(total);
    for (int b = 0; b < blocks; ++b)
        block[b] = ExportBuffer::put(start + offsets[b], quint32(sizes[b]));

    const Particle* p = particles.constData();
    for (int i = 0; i < count; ++i) {
        // A point takes the frame's translation too; a velocity, being a direction, must not.
        const QVector3D position = frame.map(p[i].position);
        const QVector3D velocity = frame.mapVector(p[i].velocity);
        for (int a = 0; a < 3; ++a)
            block[0] = ExportBuffer::put(block[0], velocity[a]);
        block[1] = ExportBuffer::put(block[1], p[i].density);
        block[2] = ExportBuffer::put(block[2], RawDensity::fromPressure(p[i].pressure, restDensity));
        block[3] = ExportBuffer::put(block[3], p[i].pressure);
        block[4] = ExportBuffer::put(block[4], p[i].volume);
        for (int a = 0; a < 3; ++a)
            block[5] = ExportBuffer::put(block[5], position[a]);
        // Vertex i is the one-point cell i.
        block[6] = ExportBuffer::put(block[6], qint32(i));
        // VTK's offsets give the end of each cell within connectivity: three particles have
        // connectivity 0, 1, 2 and offsets 1, 2, 3.
        block[7] = ExportBuffer::put(block[7], qint32(i + 1));
    }
    buffer.appendText("\n  </AppendedData>\n"
                      "</VTKFile>\n");
}

bool VtpWriter::write(const QString& path, const ParticleStore& particles, const QMatrix4x4& frame, float restDensity)
{
    encode(particles, frame, restDensity);
    return buffer.saveAs(path, error);
}
