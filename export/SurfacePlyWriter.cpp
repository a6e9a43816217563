/*
 * Builds a whole PLY file in one buffer, then saves it. The text header with its counts goes in
 * first; one loop over the triangles then fills the vertex block and the face block together
 * through two cursors. Both write() overloads encode before saving, and the polygoniser's encode()
 * hands its arrays to the pointer one, so the layout is set in one place.
 */
#include "export/SurfacePlyWriter.h"

#include "export/SurfaceArrays.h"
#include "surface/SurfacePolygonizer.h"

void SurfacePlyWriter::encode(const SurfacePolygonizer& surface, const QMatrix4x4& frame)
{
    encode(surface.vertices().constData(), surface.normals().constData(), surface.vertexCount(), frame);
}

void SurfacePlyWriter::encode(const QVector3D* position, const QVector3D* normal, int vertexCount,
                              const QMatrix4x4& frame)
{
    const int vertices = vertexCount;
    // The count must be a multiple of three: vertices are written a triangle at a time, and only
    // then do they fill the space the header promises.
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

    // One extension covers both blocks, so neither cursor is disturbed by later growth. A vertex
    // takes 24 bytes and a face 13: two triangles need 6 * 24 + 2 * 13 = 170.
    char* vertexAt = buffer.extend(size_t(vertices) * 6 * sizeof(float) + size_t(triangles) * (1 + 3 * sizeof(qint32)));
    char* faceAt = vertexAt + size_t(vertices) * 6 * sizeof(float);
    for (int t = 0; t < triangles; ++t) {
        QVector3D p[3];
        QVector3D normalSum;
        for (int c = 0; c < 3; ++c) {
            p[c] = frame.map(position[3 * t + c]);
            const QVector3D n = frame.mapVector(normal[3 * t + c]);
            normalSum += n;
            for (int a = 0; a < 3; ++a)
                vertexAt = ExportBuffer::put(vertexAt, p[c][a]);
            for (int a = 0; a < 3; ++a)
                vertexAt = ExportBuffer::put(vertexAt, n[a]);
        }
        // The polygoniser's corners come in either turn; each triangle is
        // turned to face where its normals point.
        const int second = SurfaceArrays::secondCorner(p, normalSum);
        // The casts fix the widths the header declares, one byte for the count and four for each
        // index.
        faceAt = ExportBuffer::put(faceAt, quint8(3));
        faceAt = ExportBuffer::put(faceAt, qint32(3 * t));
        faceAt = ExportBuffer::put(faceAt, qint32(3 * t + second));
        faceAt = ExportBuffer::put(faceAt, qint32(3 * t + 3 - second));
    }
}

bool SurfacePlyWriter::write(const QString& path, const SurfacePolygonizer& surface, const QMatrix4x4& frame)
{
    encode(surface, frame);
    return buffer.saveAs(path, error);
}

bool SurfacePlyWriter::write(const QString& path, const QVector3D* vertices, const QVector3D* normals,
                             int vertexCount, const QMatrix4x4& frame)
{
    encode(vertices, normals, vertexCount, frame);
    return buffer.saveAs(path, error);
}
