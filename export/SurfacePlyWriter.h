#ifndef LUMEQ_SURFACEPLYWRITER_H
#define LUMEQ_SURFACEPLYWRITER_H

#include "export/ExportBuffer.h"

#include <QMatrix4x4>
#include <QString>

class SurfacePolygonizer;

// The polygonised surface as a binary little-endian PLY mesh: vertices with
// position and normal (x y z nx ny nz), then triangles as lists of three
// vertex indices. The polygoniser's output is a triangle soup, every three
// consecutive vertices one triangle, and the file keeps it so: vertex k of
// the file is vertex k of the polygoniser. Each face lists its corners in
// the turn that faces where their normals point.
class SurfacePlyWriter
{
public:
    // Builds the file in memory; positions and normals mapped by `frame`
    // (the fluid's world matrix).
    void encode(const SurfacePolygonizer& surface, const QMatrix4x4& frame);
    // The same from a copy of the polygoniser's first `vertexCount`
    // vertices and normals.
    void encode(const QVector3D* vertices, const QVector3D* normals, int vertexCount, const QMatrix4x4& frame);
    // encode(), then writes the file safely (ExportBuffer::saveAs).
    bool write(const QString& path, const SurfacePolygonizer& surface, const QMatrix4x4& frame);
    bool write(const QString& path, const QVector3D* vertices, const QVector3D* normals, int vertexCount,
               const QMatrix4x4& frame);

    const ExportBuffer& bytes() const { return buffer; }
    const QString& errorText() const { return error; }

private:
    ExportBuffer buffer;
    QString error;
};

#endif
