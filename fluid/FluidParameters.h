#ifndef LUMEQ_FLUIDPARAMETERS_H
#define LUMEQ_FLUIDPARAMETERS_H

#include <QVector3D>

#include <array>

// The liquid's constants and the step's resolution, as a scene gives them:
// filled by the scene loader, read by the fluid, the readout, the files and
// the bindings. The defaults are those of the built-in scenes.
struct FluidParameters
{
    float restDensity = 998.29f;    // kg/m^3
    float viscosity = 20.0f;        // the viscosity force's coefficient
    float stiffness = 5000.0f;      // pressure per unit of relative compression
    float surfaceTension = 0.3f;    // the cohesion force's coefficient
    QVector3D gravity { 0.0f, -9.81f, 0.0f };  // m/s^2, in the liquid's frame
    float smoothingLength = 0.09f;  // h, metres
    float maxTimeStep = 0.01f;      // seconds: the longest step a frame takes
    std::array<unsigned, 3> gridCells { { 20, 20, 20 } };     // neighbour-grid cells on each axis
    std::array<unsigned, 3> surfaceCells { { 30, 30, 30 } };  // polygoniser cells on each axis
};

#endif
