#ifndef LUMEQ_WALLS_H
#define LUMEQ_WALLS_H

#include "Geometry/BoundingBox.h"
#include "Geometry/PlacedShape.h"

#include <QVector3D>

#include <vector>

class Intersection;
class Pusher;

// What keeps the particles in: the container's walls, the obstacles'
// outsides and the ball that pushes the liquid. A particle that would cross
// a wall stops a stand-off short of it (inside the container, outside an
// obstacle), loses the part of its velocity along the wall's normal and
// slides on along the wall. Only reads; every thread of a step calls it at
// once.
class Walls
{
public:
    // The ball is asked whether it is held at every move. A stopped
    // particle stays `standOff` metres from a wall.
    Walls(const PlacedShape& container, const Pusher& ball, float standOff);

    // A solid the particles stay out of, placed in the liquid's frame.
    void addObstacle(const PlacedShape& obstacle);

    // Moves a particle from `position` by `displacement`, stopping and
    // sliding at walls, pushing it out of the ball, and putting it back
    // where the walls' tolerances left it on the wrong side.
    void move(QVector3D& position, QVector3D& velocity, QVector3D displacement) const;

    const PlacedShape& container() const { return containerPlacement; }
    const std::vector<PlacedShape>& obstacles() const { return obstacleShapes; }
    // How far from a wall a stopped particle stays, in metres.
    float standOff() const { return gap; }

private:
    // The first wall, of the container or of an obstacle, that the motion
    // from `position` by `displacement` meets (t <= 1); `outside` says
    // whether the particle must stay on the wall's outer side (an
    // obstacle).
    bool firstWall(const QVector3D& position, const QVector3D& displacement, Intersection& hit, bool& outside) const;
    // Puts back a particle that the walls' tolerances left outside the
    // container or inside an obstacle; `start` is where its motion began.
    void keepOffWalls(const QVector3D& start, QVector3D& position, QVector3D& velocity) const;

    PlacedShape containerPlacement;
    const Pusher& pusher;
    float gap;
    std::vector<PlacedShape> obstacleShapes;
    // Each obstacle's placed box, widened by twice the stand-off: motions
    // that stay clear of it skip the obstacle.
    std::vector<BoundingBox> obstacleBounds;
};

#endif
