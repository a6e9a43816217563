/*
 * Answers the geometric queries for the unit cube and builds its mesh. intersect tries both faces
 * on each axis through intersectFace, which solves for the crossing with the face's plane and then
 * checks the other two coordinates, and it keeps the smallest t. Directions need not be of unit
 * length, since t counts multiples of the direction. vectorCoord picks components by number, so
 * that one routine serves all three axes.
 */
#include "Geometry/Cube.h"

#include "Geometry/Intersection.h"
#include "Geometry/Ray.h"

#include <QtGlobal>

#include <cfloat>
#include <cmath>
#include <cstdlib>

bool Cube::contains(const QVector3D& point) const
{
    return std::fabs(point.x()) <= 0.5f && std::fabs(point.y()) <= 0.5f && std::fabs(point.z()) <= 0.5f;
}

BoundingBox Cube::boundingBox() const
{
    return BoundingBox(QVector3D(-0.5f, -0.5f, -0.5f), QVector3D(0.5f, 0.5f, 0.5f));
}

QVector3D Cube::farthestPoint(const QVector3D& direction) const
{
    // A zero component gives 0, the middle along that axis: direction (0, -2, 0) yields (0, -0.5,
    // 0), the centre of the bottom face.
    auto side = [](float d) { return d > 0.0f ? 0.5f : d < 0.0f ? -0.5f : 0.0f; };
    return QVector3D(side(direction.x()), side(direction.y()), side(direction.z()));
}

QVector3D Cube::randomPoint() const
{
    // One draw per axis, x first; separate statements fix the draw order.
    const float x = float(0.5 * unitRandom(std::rand()));
    const float y = float(0.5 * unitRandom(std::rand()));
    const float z = float(0.5 * unitRandom(std::rand()));
    return QVector3D(x, y, z);
}

float Cube::vectorCoord(const QVector3D& v, unsigned int axis) const
{
    switch (axis) {
    case 0:
        return v.x();
    case 1:
        return v.y();
    case 2:
        return v.z();
    default:
        qFatal("Should not have reached this point");
    }
    return 0.0f;
}

bool Cube::intersectFace(const Ray& ray, Intersection& result, unsigned int axis, int side,
                         float& t) const
{
    const QVector3D& o = ray.origin();
    const QVector3D& d = ray.direction();
    const float oa = vectorCoord(o, axis);
    const float da = vectorCoord(d, axis);
    // A ray parallel to the face's plane is turned away before the division by da.
    if (da == 0.0f)
        return false;

    // Parameter where the ray crosses the face's plane at 0.5 * side.
    t = (0.5f * float(side) - oa) / da;
    const QVector3D p = o + t * d;

    // The point must lie on the face, with a little slack for rounding.
    const float q1 = vectorCoord(p, (axis + 2) % 3);
    // With q1 this covers the two axes that span the face: for axis 1, components 0 and 2.
    const float q2 = vectorCoord(p, (axis + 1) % 3);
    const float limit = 0.500001f;
    // Written as a negated test so that a NaN in t, q1 or q2 counts as a miss.
    if (!(t >= 0.0f && q1 >= -limit && q1 <= limit && q2 >= -limit && q2 <= limit))
        return false;

    QVector3D normal(0.0f, 0.0f, 0.0f);
    // The normal points outward even when the ray starts inside and leaves through this face.
    normal[int(axis)] = float(side);
    result = Intersection(p, normal, t);
    return true;
}

bool Cube::intersect(const Ray& ray, Intersection& intersection) const
{
    // Nearest face hit; on equal t the face tested first wins.
    float best = FLT_MAX;
    Intersection nearest;
    // From (0, 0, -2) along (0, 0, 1), axis 2 gives t = 1.5 on side -1 and t = 2.5 on side 1; the
    // first is kept, with normal (0, 0, -1).
    for (unsigned int axis = 0; axis < 3; ++axis) {
        for (int side = -1; side <= 1; side += 2) {
            Intersection face;
            float t = 0.0f;
            if (intersectFace(ray, face, axis, side, t) && t < best) {
                nearest = face;
                best = t;
            }
        }
    }
    // Without a hit, best keeps its starting value and the caller's intersection stays untouched.
    if (!(best < FLT_MAX))
        return false;
    intersection = nearest;
    return true;
}

MeshData Cube::meshData()
{
    static const float corners[24][3] = {
        // x-
        {-0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, -0.5f},
        // x+
        {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f},
        // y-
        {-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f},
        // y+
        {-0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, -0.5f},
        // z-
        {-0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, -0.5f, -0.5f},
        // z+
        {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f},
    };
    // Row f belongs to corners 4f to 4f + 3, so both tables must keep the same face order.
    static const float faceNormals[6][3] = {
        {-1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f},
        {0.0f, 1.0f, 0.0f},  {0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 1.0f},
    };

    MeshData mesh;
    mesh.vertices.reserve(24);
    mesh.normals.reserve(24);
    mesh.indices.reserve(36);
    for (int v = 0; v < 24; ++v) {
        mesh.vertices.append(QVector3D(corners[v][0], corners[v][1], corners[v][2]));
        // Integer division finds the face: vertex 9 takes row 2, the y- normal.
        const float* n = faceNormals[v / 4];
        mesh.normals.append(QVector3D(n[0], n[1], n[2]));
    }
    // Two counter-clockwise triangles per face, seen from outside.
    for (unsigned int f = 0; f < 6; ++f) {
        const unsigned int b = 4 * f;
        // For f = 1 this appends 4 5 6 and 4 6 7.
        mesh.indices << b << b + 1 << b + 2 << b << b + 2 << b + 3;
    }
    return mesh;
}
