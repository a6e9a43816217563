#ifndef LUMEQ_FLUIDTESTSUPPORT_H
#define LUMEQ_FLUIDTESTSUPPORT_H

#include "Geometry/Geometry.h"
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
    float smoothingLength = ScenePreset::cube().smoothingLength;
    unsigned gridCells = ScenePreset::cube().gridCells[0];
    unsigned surfaceCells = ScenePreset::cube().surfaceCells[0];
    float fluidVolume = ScenePreset::cube().fluidVolume;
    float maxTimeStep = ScenePreset::cube().maxTimeStep;
    QVector3D gravity = ScenePreset::defaultGravity();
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

// The particles start at the container's random points, drawn after
// seeding the generator with setup.seed.
inline std::unique_ptr<SPH> makeFluid(Geometry* container, const FluidSetup& setup = FluidSetup())
{
    std::srand(setup.seed);
    const QVector<QVector3D> start = randomPoints(*container, setup.particleCount);
    return std::make_unique<SPH>(nullptr, container, setup.smoothingLength, ScenePreset::defaultViscosity,
                                 ScenePreset::defaultStiffness, ScenePreset::defaultSurfaceTension, setup.gridCells,
                                 setup.gridCells, setup.gridCells, setup.surfaceCells, setup.surfaceCells,
                                 setup.surfaceCells, start, ScenePreset::defaultRestDensity, setup.fluidVolume,
                                 setup.maxTimeStep, setup.gravity);
}

#endif
