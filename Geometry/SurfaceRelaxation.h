#ifndef LUMEQ_SURFACERELAXATION_H
#define LUMEQ_SURFACERELAXATION_H

#include <QVector3D>

#include <vector>

class TrianglePoints;

// Evens out points on a triangle mesh's surface: each round every point is
// pushed away from its neighbours within a short reach, harder the nearer
// they are, and put back on the surface, on the triangle of the nearest of
// many random surface points. Poisson-disk points (SampleElimination) come
// out of it in a nearly hexagonal pattern, their nearest neighbours closer
// to the spacing and the holes between them smaller.
class SurfaceRelaxation
{
public:
    static constexpr int rounds = 20;
    // In spacings: how far a point feels its neighbours, and how far a
    // push of strength 1 moves it.
    static constexpr double reach = 1.8;
    static constexpr double step = 0.4;
    // Random surface points per point, to find the surface by.
    static constexpr int surfacePointsPerPoint = 10;

    static void relax(const TrianglePoints& surface, double spacing, std::vector<QVector3D>& points);
};

#endif
