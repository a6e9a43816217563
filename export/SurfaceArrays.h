#ifndef LUMEQ_SURFACEARRAYS_H
#define LUMEQ_SURFACEARRAYS_H

#include <QMatrix4x4>
#include <QVector3D>
#include <QtGlobal>

class SurfacePolygonizer;

// The polygonised surface as the surface PLY holds it, copied into plain
// arrays for scripts: the polygoniser's triangle soup (three vertices of its
// own per triangle) with positions and normals mapped by `frame` (the
// fluid's world matrix), and each triangle's three vertex indices in the
// turn that faces where its normals point.
class SurfaceArrays
{
public:
    // Three floats a vertex.
    static void vertices(const SurfacePolygonizer& surface, const QMatrix4x4& frame, float* out);
    static void normals(const SurfacePolygonizer& surface, const QMatrix4x4& frame, float* out);
    // Three indices a triangle, vertexCount() / 3 triangles.
    static void triangles(const SurfacePolygonizer& surface, const QMatrix4x4& frame, qint32* out);

    // Which corner follows the first in the triangle `corners` whose
    // corners' normals add up to `normalSum`: 1 if the turn 0, 1, 2 faces
    // along them, 2 if the turn 0, 2, 1 does. Readers take the turn for the
    // side a face shows (ParaView lights the other side dark, Blender flips
    // the face).
    static int secondCorner(const QVector3D corners[3], const QVector3D& normalSum);
};

#endif
