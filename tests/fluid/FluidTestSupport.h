#ifndef LUMEQ_FLUIDTESTSUPPORT_H
#define LUMEQ_FLUIDTESTSUPPORT_H

#include "Geometry/Geometry.h"
#include "Geometry/PlacedShape.h"
#include "fluid/SPH.h"
#include "scene/ScenePreset.h"

#include <QVector3D>

#include <cstdlib>
#include <memory>

// The cube scene's fluid, with the particle count, h, grids, volume, step
// and gravity open to change.
struct FluidSetup
{
    int particleCount = ScenePreset::cube().particleCount;
    float smoothingLength = ScenePreset::cube().physics.smoothingLength;
    unsigned gridCells = ScenePreset::cube().physics.gridCells[0];
    unsigned surfaceCells = ScenePreset::cube().physics.surfaceCells[0];
    float fluidVolume = ScenePreset::cube().fluidVolume;
    float maxTimeStep = ScenePreset::cube().physics.maxTimeStep;
    QVector3D gravity = FluidParameters::defaultGravity();
    unsigned seed = 1;
};

// `count` of the shape's random points, as scenes seed their particles.
inline QVector<QVector3D> randomPoints(const Geometry& shape, int count)
{
    QVector<QVector3D> points;
    for (int i = 0; i < count; ++i)
        points.append(shape.randomPoint());
    return points;
}

// The liquid's constants of the setup: the built-in scenes' liquid.
inline FluidParameters parametersOf(const FluidSetup& setup)
{
    FluidParameters parameters;
    parameters.smoothingLength = setup.smoothingLength;
    parameters.gridCells = { { setup.gridCells, setup.gridCells, setup.gridCells } };
    parameters.surfaceCells = { { setup.surfaceCells, setup.surfaceCells, setup.surfaceCells } };
    parameters.maxTimeStep = setup.maxTimeStep;
    parameters.gravity = setup.gravity;
    return parameters;
}

// The particles start at the container's random points, drawn after
// seeding the generator with setup.seed. The container stands unplaced in
// the fluid's frame.
inline std::unique_ptr<SPH> makeFluid(const Geometry* container, const FluidSetup& setup = FluidSetup())
{
    std::srand(setup.seed);
    const QVector<QVector3D> start = randomPoints(*container, setup.particleCount);
    return std::make_unique<SPH>(parametersOf(setup), PlacedShape(container, QMatrix4x4()), start,
                                 setup.fluidVolume);
}

#endif
