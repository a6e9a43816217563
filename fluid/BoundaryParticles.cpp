#include "fluid/BoundaryParticles.h"

#include "Geometry/Geometry.h"
#include "Geometry/PlacedShape.h"
#include "Geometry/SurfaceSampler.h"
#include "fluid/CubicSplineKernel.h"
#include "fluid/Pusher.h"
#include "fluid/Walls.h"

#include <algorithm>
#include <cmath>

BoundaryParticles::BoundaryParticles(const NeighbourGrid& neighbourGrid)
    : grid(neighbourGrid)
    , still(neighbourGrid)
    , moving(neighbourGrid)
{
}

namespace {

// Each wall particle weighs one and a half times its own volume. With its
// volume alone, a particle of the liquid's first layer hardly changes its
// own density by moving towards the wall: what the wall adds is nearly what
// the liquid behind it takes away (on a lattice, 0.14 of the liquid's own
// gradient), so the wall holds it mostly through the neighbours it pushes,
// and a tank at rest sank 1.25 % into its floor with its bottom layer's
// pressure 55 % above the column's. Half as much again, set a little
// farther off so that the first layer still sums to the rest density,
// makes that gradient 0.31 of the liquid's: the tank keeps its height
// within 0.5 %. Twice the volume (0.43) kept it within 0.1 %, but pushed a
// thin jet of particles up the wall a collapsing column slides down.
const double wallWeight = 1.5;

std::vector<float> weighed(std::vector<float> volumes)
{
    for (float& v : volumes)
        v = float(wallWeight * double(v));
    return volumes;
}

} // namespace

float BoundaryParticles::standOff(const CubicSplineKernel& kernel, float spacing)
{
    const double s = spacing, h = kernel.supportRadius();
    const int reach = int(std::ceil(h / s)) + 1;
    // In units of the spacing: the liquid's sum at its first layer, the
    // wall lattice's own sum, and the wall's share at a distance D.
    double liquid = 0.0, wall = 0.0;
    for (int i = -reach; i <= reach; ++i)
        for (int j = -reach; j <= reach; ++j) {
            wall += double(kernel.value(float(s * std::sqrt(double(i * i + j * j)))));
            for (int k = 0; k <= reach; ++k)
                liquid += s * s * s * double(kernel.value(float(s * std::sqrt(double(i * i + j * j + k * k)))));
        }
    auto wallShare = [&](double distance) {
        double sum = 0.0;
        for (int i = -reach; i <= reach; ++i)
            for (int j = -reach; j <= reach; ++j)
                sum += double(kernel.value(float(std::sqrt(s * s * double(i * i + j * j) + distance * distance))));
        return sum / wall;
    };
    // The share falls as D grows: halve [s/2, h] until liquid + share = 1.
    double near = 0.5 * s, far = h;
    if (liquid + wallWeight * wallShare(near) <= 1.0)
        return 0.0f;
    for (int round = 0; round < 50; ++round) {
        const double middle = 0.5 * (near + far);
        (liquid + wallWeight * wallShare(middle) > 1.0 ? near : far) = middle;
    }
    return float(0.5 * (near + far) - 0.5 * s);
}

void BoundaryParticles::build(const Walls& walls, float spacing, const CubicSplineKernel& kernel)
{
    // Outside the container, inside the obstacles.
    const float offset = standOff(kernel, spacing);
    std::vector<QVector3D> points = SurfaceSampler::sample(walls.container(), spacing, offset);
    for (const PlacedShape& obstacle : walls.obstacles()) {
        const std::vector<QVector3D> more = SurfaceSampler::sample(obstacle, spacing, -offset);
        points.insert(points.end(), more.begin(), more.end());
    }
    // The volumes over all still walls together: where an obstacle meets
    // the container, the two share the room their particles stand for.
    still.assign(points, weighed(BoundaryGrid::volumesOf(points, grid, kernel)));
    obstacles = int(walls.obstacles().size());
    built = true;
}

void BoundaryParticles::placeBall(const Pusher& ball, float spacing, const CubicSplineKernel& kernel)
{
    if (!ball.isActive()) {
        if (ballHeld)
            moving.assign({}, {});
        ballHeld = false;
        ballMotion = QVector3D();
        return;
    }
    if (ball.radius() != sampledRadius || spacing != sampledSpacing) {
        // A sphere a stand-off smaller than the ball, about the origin.
        const float diameter = std::max(0.0f, 2.0f * (ball.radius() - standOff(kernel, spacing)));
        ballOffsets = SurfaceSampler::sphere(QVector3D(diameter, diameter, diameter), spacing);
        ballVolumes = weighed(BoundaryGrid::volumesOf(ballOffsets, grid, kernel));
        sampledRadius = ball.radius();
        sampledSpacing = spacing;
    }
    ballPoints.resize(ballOffsets.size());
    for (size_t k = 0; k < ballOffsets.size(); ++k)
        ballPoints[k] = ball.centre() + ballOffsets[k];
    moving.assign(ballPoints, ballVolumes);
    ballHeld = true;
    ballMotion = ball.velocity();
}
