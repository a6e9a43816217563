#include "Geometry/Cylinder.h"

#include "Geometry/Intersection.h"
#include "Geometry/Ray.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

bool Cylinder::contains(const QVector3D& point) const
{
    return point.x() * point.x() + point.z() * point.z() <= 0.25f && std::fabs(point.y()) <= 0.5f;
}

BoundingBox Cylinder::boundingBox() const
{
    return BoundingBox(QVector3D(-0.5f, -0.5f, -0.5f), QVector3D(0.5f, 0.5f, 0.5f));
}

QVector3D Cylinder::farthestPoint(const QVector3D& direction) const
{
    const float y = direction.y() > 0.0f ? 0.5f : direction.y() < 0.0f ? -0.5f : 0.0f;
    const float across = std::sqrt(direction.x() * direction.x() + direction.z() * direction.z());
    if (!(across > 0.0f))
        return QVector3D(0.0f, y, 0.0f);
    return QVector3D(0.5f * direction.x() / across, y, 0.5f * direction.z() / across);
}

QVector3D Cylinder::randomPoint() const
{
    // Rejection sampling of the disc; every attempt draws all three numbers
    // so that the sequence of draws does not depend on where they land.
    for (;;) {
        const int r1 = std::rand();
        const int r2 = std::rand();
        const int r3 = std::rand();
        const float x = float(0.5 * unitRandom(r3));
        const float z = float(0.5 * unitRandom(r1));
        if (std::sqrt(x * x + z * z) < 0.5f) {
            const float y = float(0.5 * unitRandom(r2));
            return QVector3D(x, y, z);
        }
    }
}

bool Cylinder::intersect(const Ray& ray, Intersection& intersection) const
{
    const QVector3D& o = ray.origin();
    const QVector3D& d = ray.direction();
    const float ox = o.x(), oy = o.y(), oz = o.z();
    const float dx = d.x(), dy = d.y(), dz = d.z();

    float t = FLT_MAX;
    QVector3D point;
    QVector3D normal;

    // Side: solve A t^2 + B t + C = 0 for the infinite cylinder
    // x^2 + z^2 = 0.25, then keep the root whose height is on the side.
    const float A = dx * dx + dz * dz;
    const float B = 2.0f * (dx * ox + dz * oz);
    const float C = ox * ox + oz * oz - 0.25f;
    const float D = B * B - 4.0f * A * C;
    // A ray parallel to the axis (A = 0) never meets the side.
    if (A != 0.0f && D >= 0.0f) {
        const float r = std::sqrt(D);
        const float t1 = (-B - r) / (2.0f * A);
        const float y1 = oy + t1 * dy;
        float root = FLT_MAX;
        if (t1 >= -0.0001f && y1 >= -0.5001f && y1 <= 0.5001f) {
            root = t1;
        } else {
            const float t2 = (-B + r) / (2.0f * A);
            const float y2 = oy + t2 * dy;
            if (t2 >= -0.0001f && y2 >= -0.5001f && y2 <= 0.5001f)
                root = t2;
        }
        if (root != FLT_MAX) {
            t = root;
            point = o + t * d;
            normal = QVector3D(point.x() / 0.5f, 0.0f, point.z() / 0.5f);
        }
    }

    // Caps, top first; each must come before the best hit so far.
    if (dy != 0.0f) {
        const float heights[2] = {0.5f, -0.5f};
        for (float h : heights) {
            const float tc = (h - oy) / dy;
            if (tc >= 0.0f && tc < t) {
                const float x = ox + tc * dx;
                const float z = oz + tc * dz;
                if (std::sqrt(x * x + z * z) <= 0.5001f) {
                    t = tc;
                    point = QVector3D(x, oy + tc * dy, z);
                    normal = QVector3D(0.0f, h > 0.0f ? 1.0f : -1.0f, 0.0f);
                }
            }
        }
    }

    if (!(t < FLT_MAX))
        return false;
    intersection = Intersection(point, normal, t);
    return true;
}

MeshData Cylinder::meshData()
{
    const int segments = 60;
    float cosines[segments];
    float sines[segments];
    for (int k = 0; k < segments; ++k) {
        // The angle is rounded to float before its sine and cosine are taken.
        const float theta = float(k * 2.0 * M_PI / segments);
        cosines[k] = float(std::cos(double(theta)));
        sines[k] = float(std::sin(double(theta)));
    }

    MeshData mesh;
    mesh.vertices.reserve(242);
    mesh.normals.reserve(242);
    const QVector3D down(0.0f, -1.0f, 0.0f);
    const QVector3D up(0.0f, 1.0f, 0.0f);

    // Bottom centre and bottom ring (0 ... 60).
    mesh.vertices.append(QVector3D(0.0f, -0.5f, 0.0f));
    mesh.normals.append(down);
    for (int k = 0; k < segments; ++k) {
        mesh.vertices.append(QVector3D(0.5f * cosines[k], -0.5f, 0.5f * sines[k]));
        mesh.normals.append(down);
    }
    // Side, lower then upper vertex per segment (61 ... 180).
    for (int k = 0; k < segments; ++k) {
        const QVector3D n(cosines[k], 0.0f, sines[k]);
        mesh.vertices.append(QVector3D(0.5f * cosines[k], -0.5f, 0.5f * sines[k]));
        mesh.normals.append(n);
        mesh.vertices.append(QVector3D(0.5f * cosines[k], 0.5f, 0.5f * sines[k]));
        mesh.normals.append(n);
    }
    // Top ring and top centre (181 ... 241).
    for (int k = 0; k < segments; ++k) {
        mesh.vertices.append(QVector3D(0.5f * cosines[k], 0.5f, 0.5f * sines[k]));
        mesh.normals.append(up);
    }
    mesh.vertices.append(QVector3D(0.0f, 0.5f, 0.0f));
    mesh.normals.append(up);

    mesh.indices.reserve(720);
    for (unsigned int k = 0; k < 60; ++k)
        mesh.indices << 0 << ((k + 1) % 60) + 1 << k + 1;
    for (unsigned int k = 0; k < 60; ++k) {
        const unsigned int m = (k + 1) % 60;
        mesh.indices << 61 + 2 * k << 61 + 2 * m << 62 + 2 * m;
        mesh.indices << 61 + 2 * k << 62 + 2 * m << 62 + 2 * k;
    }
    // A fan from the last top-ring vertex covers the top disc; its last two
    // triangles have zero area.
    for (unsigned int k = 182; k <= 241; ++k)
        mesh.indices << 240 << k - 1 << k;
    return mesh;
}
