#ifndef LUMEQ_FLUIDTESTSUPPORT_H
#define LUMEQ_FLUIDTESTSUPPORT_H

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
    unsigned gridCells = ScenePreset::cube().gridCells;
    unsigned surfaceCells = ScenePreset::cube().surfaceCells;
    float fluidVolume = ScenePreset::cube().fluidVolume;
    float maxTimeStep = ScenePreset::cube().maxTimeStep;
    QVector3D gravity = ScenePreset::gravity();
    unsigned seed = 1;
};

inline std::unique_ptr<SPH> makeFluid(Geometry* container, const FluidSetup& setup = FluidSetup())
{
    std::srand(setup.seed);
    return std::make_unique<SPH>(nullptr, container, setup.smoothingLength, ScenePreset::viscosity,
                                 ScenePreset::stiffness, ScenePreset::surfaceTension, setup.gridCells,
                                 setup.gridCells, setup.gridCells, setup.surfaceCells, setup.surfaceCells,
                                 setup.surfaceCells, setup.particleCount, ScenePreset::restDensity,
                                 setup.fluidVolume, setup.maxTimeStep, setup.gravity);
}

#endif
