#ifndef LUMEQ_SAMPLEELIMINATION_H
#define LUMEQ_SAMPLEELIMINATION_H

#include <QVector3D>

#include <vector>

// Thins a set of points to an even subset: the point most crowded by its
// neighbours goes, one at a time, until the count is left (Yuksel, "Sample
// Elimination for Generating Poisson Disk Sample Sets", Computer Graphics
// Forum 34(2), 2015). Distances are straight lines in space, so on a
// surface the points spread across edges and vertices as if it had none.
class SampleElimination
{
public:
    // The weight's exponent, as the paper chose it.
    static constexpr double alpha = 8.0;

    // `wanted` of `candidates`, spread over `area` (of the surface they
    // lie on), in the candidates' order.
    static std::vector<QVector3D> keep(const std::vector<QVector3D>& candidates, int wanted, double area);
};

#endif
