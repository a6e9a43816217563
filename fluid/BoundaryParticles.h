#ifndef LUMEQ_BOUNDARYPARTICLES_H
#define LUMEQ_BOUNDARYPARTICLES_H

#include "fluid/BoundaryGrid.h"

#include <QVector3D>

#include <vector>

class CubicSplineKernel;
class NeighbourGrid;
class Pusher;
class Walls;

// The walls as the divergence-free step feels them: particles on every
// surface that holds the liquid, a particle spacing apart, each weighed by
// one and a half times its own volume (Akinci et al., "Versatile
// rigid-fluid coupling for incompressible SPH", SIGGRAPH 2012; why the
// half is in the source). They
// enter the liquid's density and push back with its pressure.
//
// They stand a little beyond each surface, outside the container and
// inside each obstacle and the ball (standOff()): far enough that the
// liquid's nearest layer, half a spacing from the surface where its lattice
// starts, is at rest density. A layer of wall particles on the surface
// itself would hold the liquid about a spacing off it, and a liquid at
// rest would then fill less than the volume the surface encloses.
//
// The container's and the obstacles' particles are sampled once, and kept
// in a grid of their own: they stand still in the liquid's frame. The
// ball's follow it, moved at every step it is held.
class BoundaryParticles
{
public:
    explicit BoundaryParticles(const NeighbourGrid& grid);

    // How far beyond a flat surface its wall particles stand: a square
    // lattice of them at `spacing`, each of volume 1.5 / sum W, and a
    // half-space of liquid on a cubic lattice at `spacing` whose first
    // layer lies half a spacing from the surface, where that layer sums to
    // exactly the rest density. For h = 2 spacings it is 0.7 spacings.
    static float standOff(const CubicSplineKernel& kernel, float spacing);

    // Samples the container and the obstacles of `walls` at `spacing`.
    void build(const Walls& walls, float spacing, const CubicSplineKernel& kernel);
    bool isBuilt() const { return built; }
    // How many obstacles were sampled: more means build() again.
    int obstacleCount() const { return obstacles; }

    // Puts the ball's particles where the ball now is, or takes them away
    // when it is not held. Samples the ball again only when its size
    // changed.
    void placeBall(const Pusher& ball, float spacing, const CubicSplineKernel& kernel);
    bool hasBall() const { return ballHeld; }
    const QVector3D& ballVelocity() const { return ballMotion; }

    const BoundaryGrid& walls() const { return still; }
    const BoundaryGrid& ball() const { return moving; }

private:
    const NeighbourGrid& grid;
    BoundaryGrid still;
    BoundaryGrid moving;
    bool built = false;
    int obstacles = 0;
    bool ballHeld = false;
    QVector3D ballMotion;
    // The ball's particles about its centre, and their volumes, for the
    // radius and spacing they were sampled at.
    std::vector<QVector3D> ballOffsets;
    std::vector<float> ballVolumes;
    float sampledRadius = -1.0f;
    float sampledSpacing = -1.0f;
    // Scratch: the ball's particles where it stands.
    std::vector<QVector3D> ballPoints;
};

#endif
