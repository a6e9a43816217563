#include "export/SurfacePlyWriter.h"

#include "surface/SurfacePolygonizer.h"

void SurfacePlyWriter::encode(const SurfacePolygonizer& surface, const QMatrix4x4& frame)
{
    const int vertices = surface.vertexCount();
    const int triangles = vertices / 3;
    buffer.clear();
    buffer.appendText("ply\n"
                      "format binary_little_endian 1.0\n"
                      "comment Lumeq surface\n"
                      "element vertex ");
    buffer.appendInteger(vertices);
    buffer.appendText("\n"
                      "property float x\n"
                      "property float y\n"
                      "property float z\n"
                      "property float nx\n"
                      "property float ny\n"
                      "property float nz\n"
                      "element face ");
    buffer.appendInteger(triangles);
    buffer.appendText("\n"
                      "property list uchar int vertex_indices\n"
                      "end_header\n");

    char* at = buffer.extend(size_t(vertices) * 6 * sizeof(float) + size_t(triangles) * (1 + 3 * sizeof(qint32)));
    const QVector3D* position = surface.vertices().constData();
    const QVector3D* normal = surface.normals().constData();
    for (int v = 0; v < vertices; ++v) {
        const QVector3D p = frame.map(position[v]);
        const QVector3D n = frame.mapVector(normal[v]);
        for (int a = 0; a < 3; ++a)
            at = ExportBuffer::put(at, p[a]);
        for (int a = 0; a < 3; ++a)
            at = ExportBuffer::put(at, n[a]);
    }
    for (int t = 0; t < triangles; ++t) {
        at = ExportBuffer::put(at, quint8(3));
        for (int c = 0; c < 3; ++c)
            at = ExportBuffer::put(at, qint32(3 * t + c));
    }
}

bool SurfacePlyWriter::write(const QString& path, const SurfacePolygonizer& surface, const QMatrix4x4& frame)
{
    encode(surface, frame);
    return buffer.saveAs(path, error);
}
