#include "fluid/Walls.h"

#include "Geometry/Geometry.h"
#include "Geometry/Intersection.h"
#include "Geometry/Ray.h"
#include "fluid/Pusher.h"

#include <algorithm>

namespace {

// A ray that keeps reporting a hit without shortening the motion (t = 0
// again and again) must not hang a frame.
const int maxCollisionsPerStep = 16;

}

Walls::Walls(const PlacedShape& container, const Pusher& ball, float standOff)
    : containerPlacement(container)
    , pusher(ball)
    , gap(standOff)
{
}

void Walls::addObstacle(const PlacedShape& obstacle)
{
    obstacleShapes.push_back(obstacle);
    const BoundingBox box = obstacle.boundingBox();
    const float margin = 2.0f * gap;
    obstacleBounds.emplace_back(box.min() - QVector3D(margin, margin, margin),
                                box.max() + QVector3D(margin, margin, margin));
}

void Walls::move(QVector3D& position, QVector3D& velocity, QVector3D displacement) const
{
    const QVector3D start = position;

    // Stop at the wall, drop the normal parts of velocity and of the rest
    // of the motion, slide on along the wall. A container keeps the
    // particle inside by the stand-off, an obstacle outside.
    for (int hits = 0; hits < maxCollisionsPerStep; ++hits) {
        Intersection hit;
        bool outside = false;
        if (!firstWall(position, displacement, hit, outside))
            break;
        const QVector3D& n = hit.normal();
        position = outside ? hit.point() + gap * n : hit.point() - gap * n;
        velocity = velocity - QVector3D::dotProduct(velocity, n) * n;
        displacement = (displacement - QVector3D::dotProduct(displacement, n) * n) * (1.0f - hit.t());
    }
    position += displacement;
    if (pusher.isActive())
        pusher.pushOut(position, velocity, gap);
    keepOffWalls(start, position, velocity);
}

bool Walls::firstWall(const QVector3D& position, const QVector3D& displacement, Intersection& hit,
                      bool& outside) const
{
    bool found = containerPlacement.intersectSegment(Ray(position, displacement), hit);
    outside = false;
    if (obstacleShapes.empty())
        return found;
    const QVector3D end = position + displacement;
    for (size_t k = 0; k < obstacleShapes.size(); ++k) {
        const BoundingBox& box = obstacleBounds[k];
        bool clear = false;
        for (int a = 0; a < 3; ++a)
            clear = clear || std::max(position[a], end[a]) < box.min()[a] || std::min(position[a], end[a]) > box.max()[a];
        if (clear)
            continue;
        Intersection candidate;
        if (obstacleShapes[k].intersectSegment(Ray(position, displacement), candidate)
            && (!found || candidate.t() < hit.t())) {
            hit = candidate;
            found = true;
            outside = true;
        }
    }
    return found;
}

void Walls::keepOffWalls(const QVector3D& start, QVector3D& position, QVector3D& velocity) const
{
    auto stopAt = [&](const Intersection& at, float side) {
        const QVector3D& n = at.normal();
        position = at.point() + side * gap * n;
        velocity = velocity - QVector3D::dotProduct(velocity, n) * n;
    };

    // Where the particle's move from `start` crossed a wall of `shape`
    // in the given sense (+1 into it, -1 out of it): from the start on, or
    // back from the end. Either may miss where the wall's tolerances left
    // one end a hair on the wrong side of it; the other then finds it.
    auto crossing = [&](const PlacedShape& shape, float sense, Intersection& at) {
        const QVector3D move = position - start;
        if (shape.intersect(Ray(start, move), at) && sense * QVector3D::dotProduct(at.normal(), move) < 0.0f)
            return true;
        return shape.intersect(Ray(position, -move), at) && sense * QVector3D::dotProduct(at.normal(), move) < 0.0f;
    };

    // The walls' tolerances can leave a particle just outside: a cap takes
    // hits a little beyond the side's radius, and the hits allowed per step
    // may run out on a curved wall. From outside, a ray moving further out
    // meets nothing, so the particle would drift away for good. In a convex
    // container the segment from the centre to the particle crosses the
    // wall where it left; in any other, the particle's own move does.
    Intersection wall;
    if (!containerPlacement.contains(position)) {
        if (containerPlacement.shape()->isConvex()) {
            const QVector3D centre = containerPlacement.centre();
            if (containerPlacement.intersectSegment(Ray(centre, position - centre), wall)) {
                const QVector3D& n = wall.normal();
                position = wall.point() - gap * n;
                velocity = velocity - QVector3D::dotProduct(velocity, n) * n;
            }
        } else if (crossing(containerPlacement, -1.0f, wall)) {
            stopAt(wall, -1.0f);
        }
    }

    // Likewise a particle that ends inside an obstacle goes back out where
    // its move entered it, or, without a move, out along the line from a
    // convex obstacle's centre.
    for (size_t k = 0; k < obstacleShapes.size(); ++k) {
        const PlacedShape& obstacle = obstacleShapes[k];
        const BoundingBox& box = obstacleBounds[k];
        bool clear = false;
        for (int a = 0; a < 3; ++a)
            clear = clear || position[a] < box.min()[a] || position[a] > box.max()[a];
        if (clear || !obstacle.contains(position))
            continue;
        if (crossing(obstacle, 1.0f, wall)) {
            stopAt(wall, 1.0f);
        } else if (obstacle.shape()->isConvex()) {
            const QVector3D away = position - obstacle.centre();
            if (obstacle.intersect(Ray(position, away.isNull() ? QVector3D(0.0f, 1.0f, 0.0f) : away), wall))
                stopAt(wall, 1.0f);
        }
    }
}
