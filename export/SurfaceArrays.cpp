/*
 * Fills arrays owned by the caller from the polygoniser's soup; their size is not checked here, so
 * each needs room for the whole surface beforehand. Vertices and normals keep the soup's order,
 * which is what lets the indices from triangles() fit them.
 */
#include "export/SurfaceArrays.h"

#include "surface/SurfacePolygonizer.h"

void SurfaceArrays::vertices(const SurfacePolygonizer& surface, const QMatrix4x4& frame, float* out)
{
    const QVector3D* position = surface.vertices().constData();
    for (int v = 0; v < surface.vertexCount(); ++v) {
        const QVector3D p = frame.map(position[v]);
        for (int a = 0; a < 3; ++a)
            *out++ = p[a];
    }
}

void SurfaceArrays::normals(const SurfacePolygonizer& surface, const QMatrix4x4& frame, float* out)
{
    const QVector3D* normal = surface.normals().constData();
    for (int v = 0; v < surface.vertexCount(); ++v) {
        // mapVector leaves out the frame's translation, which must not shift a direction.
        const QVector3D n = frame.mapVector(normal[v]);
        for (int a = 0; a < 3; ++a)
            *out++ = n[a];
    }
}

void SurfaceArrays::triangles(const SurfacePolygonizer& surface, const QMatrix4x4& frame, qint32* out)
{
    const QVector3D* position = surface.vertices().constData();
    const QVector3D* normal = surface.normals().constData();
    for (int t = 0; t < surface.vertexCount() / 3; ++t) {
        QVector3D p[3];
        QVector3D normalSum;
        for (int c = 0; c < 3; ++c) {
            p[c] = frame.map(position[3 * t + c]);
            normalSum += frame.mapVector(normal[3 * t + c]);
        }
        // The third corner is 3 - second: for t = 2 and second = 2 the indices are 6, 8, 7.
        const int second = secondCorner(p, normalSum);
        *out++ = 3 * t;
        *out++ = 3 * t + second;
        *out++ = 3 * t + 3 - second;
    }
}

int SurfaceArrays::secondCorner(const QVector3D corners[3], const QVector3D& normalSum)
{
    const QVector3D& a = corners[0];
    const float facing = QVector3D::dotProduct(QVector3D::crossProduct(corners[1] - a, corners[2] - a), normalSum);
    // A dot product of zero, as from a triangle without area, keeps the turn 0, 1, 2.
    return facing < 0.0f ? 2 : 1;
}
