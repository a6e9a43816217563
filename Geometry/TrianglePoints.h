#ifndef LUMEQ_TRIANGLEPOINTS_H
#define LUMEQ_TRIANGLEPOINTS_H

#include <QVector3D>

#include <cstdint>
#include <vector>

struct TriangleMesh;

// Random points spread uniformly by area over a triangle mesh's surface,
// each with the triangle it lies on, from a generator seeded by the
// caller: the same seed, the same points.
class TrianglePoints
{
public:
    explicit TrianglePoints(const TriangleMesh& mesh);

    double area() const { return total; }

    // A triangle by its share of the area, then a point of it:
    // (1 - sqrt r1) A + sqrt r1 (1 - r2) B + sqrt r1 r2 C.
    void draw(int count, std::uint64_t seed, std::vector<QVector3D>& points,
              std::vector<std::uint32_t>& triangles) const;

    // The point of a triangle nearest to `p`.
    QVector3D nearestOn(std::uint32_t triangle, const QVector3D& p) const;

private:
    const TriangleMesh& mesh;
    std::vector<double> cumulativeArea;
    double total;
};

#endif
