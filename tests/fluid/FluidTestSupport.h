#ifndef LUMEQ_FLUIDTESTSUPPORT_H
#define LUMEQ_FLUIDTESTSUPPORT_H

#include "fluid/SPH.h"

#include <QVector3D>

#include <cstdlib>
#include <memory>

// Scene-like fluid parameters, with the particle count, h and gravity open.
struct FluidSetup
{
    int particleCount = 3000;
    float smoothingLength = 0.09f;
    unsigned gridCells = 20;
    unsigned surfaceCells = 30;
    float fluidVolume = 1.5f;
    float maxTimeStep = 0.01f;
    QVector3D gravity = QVector3D(0.0f, -9.81f, 0.0f);
    unsigned seed = 1;
};

inline std::unique_ptr<SPH> makeFluid(Geometry* container, const FluidSetup& setup = FluidSetup())
{
    std::srand(setup.seed);
    return std::make_unique<SPH>(nullptr, container, setup.smoothingLength, 20.0f, 5000.0f, 0.3f,
                                 setup.gridCells, setup.gridCells, setup.gridCells, setup.surfaceCells,
                                 setup.surfaceCells, setup.surfaceCells, setup.particleCount, 998.29f,
                                 setup.fluidVolume, setup.maxTimeStep, setup.gravity);
}

#endif
