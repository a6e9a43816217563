/*
 * Answers ray, containment, bounds and farthest-point queries for a ball about the origin in
 * closed form, and builds a triangle mesh whose vertices lie on the same surface. No state is
 * kept: the radius is written out as 0.5, or 0.25 where squares are compared, so the methods agree
 * only while those constants do.
 */
#include "Geometry/Sphere.h"

#include "Geometry/Intersection.h"
#include "Geometry/Ray.h"

#include <cmath>
#include <cstdlib>

bool Sphere::contains(const QVector3D& point) const
{
    return point.lengthSquared() <= 0.25f;
}

BoundingBox Sphere::boundingBox() const
{
    return BoundingBox(QVector3D(-0.5f, -0.5f, -0.5f), QVector3D(0.5f, 0.5f, 0.5f));
}

QVector3D Sphere::farthestPoint(const QVector3D& direction) const
{
    // A null direction has no farthest point, so the centre is returned instead.
    return direction.isNull() ? QVector3D() : 0.5f * direction.normalized();
}

QVector3D Sphere::randomPoint() const
{
    // Rejection sampling of the unit ball, then scaled to radius 0.5.
    for (;;) {
        // Drawn into variables because C++ leaves the evaluation order of arguments open; this
        // fixes which draw becomes which coordinate.
        const int r1 = std::rand();
        const int r2 = std::rand();
        const int r3 = std::rand();
        const QVector3D v(float(unitRandom(r3)), float(unitRandom(r2)), float(unitRandom(r1)));
        const float lengthSquared = v.x() * v.x() + v.y() * v.y() + v.z() * v.z();
        if (lengthSquared < 1.0f)
            return 0.5f * v;
    }
}

bool Sphere::intersect(const Ray& ray, Intersection& intersection) const
{
    const QVector3D& o = ray.origin();
    const QVector3D& d = ray.direction();

    // Solve A t^2 + B t + C = 0 for |o + t d|^2 = 0.25.
    const float A = d.x() * d.x() + d.y() * d.y() + d.z() * d.z();
    const float B = 2.0f * (d.x() * o.x() + d.y() * o.y() + d.z() * o.z());
    const float C = o.x() * o.x() + o.y() * o.y() + o.z() * o.z() - 0.25f;
    // From o = (0, 0, -2) along d = (0, 0, 1): A = 1, B = -4, C = 3.75, D = 1, so t1 = 1.5, t2 =
    // 2.5 and the hit is (0, 0, -0.5).
    const float D = B * B - 4.0f * A * C;
    // A direction whose squared length is 0 has no finite root.
    if (A == 0.0f || D < 0.0f)
        return false;

    const float r = std::sqrt(D);
    const float t1 = (-B - r) / (2.0f * A);
    const float t2 = (-B + r) / (2.0f * A);
    float t;
    // A is positive, so t1 is the nearer root; from inside it is negative and t2, the exit, is
    // taken. The small tolerance keeps a start on the surface as a hit and is measured in t, so it
    // scales with the direction's length.
    if (t1 >= -0.001f)
        t = t1;
    else if (t2 >= -0.001f)
        t = t2;
    else
        return false;

    const QVector3D p = o + t * d;
    intersection = Intersection(p, p / 0.5f, t);
    return true;
}

MeshData Sphere::meshData()
{
    const int rings = 29;
    const int segments = 30;
    // Angles are rounded to float before their sine and cosine are taken.
    float thetas[segments];
    for (int j = 0; j < segments; ++j)
        thetas[j] = float(j * 2.0 * M_PI / segments);

    MeshData mesh;
    mesh.vertices.reserve(872);
    mesh.normals.reserve(872);

    mesh.normals.append(QVector3D(0.0f, -1.0f, 0.0f));
    mesh.vertices.append(QVector3D(0.0f, -0.5f, 0.0f));
    for (int i = 1; i <= rings; ++i) {
        const double phi = double(float(i * M_PI / 30.0));
        const double sinPhi = std::sin(phi);
        const double cosPhi = std::cos(phi);
        for (int j = 0; j < segments; ++j) {
            const double theta = double(thetas[j]);
            const QVector3D n(float(std::cos(theta) * sinPhi), float(-cosPhi),
                              float(std::sin(theta) * sinPhi));
            // Normals and vertices are appended in step because one index serves both: ring i,
            // segment j is 1 + 30 (i - 1) + j.
            mesh.normals.append(n);
            mesh.vertices.append(0.5f * n);
        }
    }
    mesh.normals.append(QVector3D(0.0f, 1.0f, 0.0f));
    mesh.vertices.append(QVector3D(0.0f, 0.5f, 0.0f));

    mesh.indices.reserve(5220);
    for (unsigned int j = 0; j < 30; ++j)
        mesh.indices << 0 << ((j + 1) % 30) + 1 << j + 1;
    // 28 bands join the 29 rings, two triangles per segment: 28 * 180 + 2 * 90 = 5220 indices. The
    // modulo closes the seam, and all three loops wind alike, clockwise seen from outside.
    for (unsigned int a = 0; a <= 810; a += 30) {
        for (unsigned int j = 0; j < 30; ++j) {
            const unsigned int J = (j + 1) % 30;
            mesh.indices << a + 1 + j << a + 1 + J << a + 31 + J;
            mesh.indices << a + 1 + j << a + 31 + J << a + 31 + j;
        }
    }
    for (unsigned int j = 0; j < 30; ++j)
        mesh.indices << 871 << 841 + j << 841 + ((j + 1) % 30);
    return mesh;
}
