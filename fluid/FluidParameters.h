#ifndef LUMEQ_FLUIDPARAMETERS_H
#define LUMEQ_FLUIDPARAMETERS_H

#include <QVector3D>

#include <array>

// The liquid's constants, its step and the grids, as a scene gives them:
// filled by the scene loader, read by the fluid, the readout, the files and
// the bindings. The defaults are the built-in scenes' liquid.
struct FluidParameters
{
    static constexpr float defaultViscosity = 20.0f;
    static constexpr float defaultStiffness = 5000.0f;
    static constexpr float defaultSurfaceTension = 0.3f;
    static constexpr float defaultRestDensity = 998.29f;
    static QVector3D defaultGravity() { return QVector3D(0.0f, -9.81f, 0.0f); }
    // The divergence-free step's defaults: water at 20 degrees C, its
    // kinematic viscosity (m^2/s) and surface tension (N/m), and h as
    // twice the particle spacing.
    static constexpr float waterViscosity = 1.0e-6f;
    static constexpr float waterSurfaceTension = 0.0728f;
    // The walls' friction on a divergence-free liquid, m^2/s: the boundary
    // layer a liquid resolved by millimetres leaves out.
    static constexpr float defaultWallViscosity = 2.0e-4f;
    static constexpr double dfsphSmoothingPerSpacing = 2.0;

    float restDensity = defaultRestDensity;        // kg/m^3
    float viscosity = defaultViscosity;            // wcsph: the viscosity force's coefficient; dfsph: nu, m^2/s
    float stiffness = defaultStiffness;            // pressure per unit of relative compression
    float surfaceTension = defaultSurfaceTension;  // wcsph: the cohesion force's coefficient; dfsph: sigma, N/m
    QVector3D gravity = defaultGravity();          // m/s^2, in the liquid's frame
    float smoothingLength = 0.09f;                 // h, metres
    float maxTimeStep = 0.01f;                     // seconds: the longest step a frame takes
    std::array<unsigned, 3> gridCells { { 20, 20, 20 } };     // neighbour-grid cells on each axis
    std::array<unsigned, 3> surfaceCells { { 30, 30, 30 } };  // polygoniser cells on each axis

    // The step: the weakly compressible one of the built-in scenes, or
    // divergence-free SPH, which iterates a constant-density solve and a
    // divergence solve until their average errors are under the tolerances
    // (fractions of the rest density; the divergence one per step), or the
    // caps. Its step length is cfl times the particle spacing over the
    // fastest particle's speed, and never more than maxTimeStep.
    enum class Solver
    {
        Wcsph,
        Dfsph,
    };
    Solver solver = Solver::Wcsph;
    float densityTolerance = 0.0001f;
    float divergenceTolerance = 0.001f;
    int maxDensityIterations = 100;
    int maxDivergenceIterations = 100;
    float cfl = 0.4f;
    // The walls' friction as a kinematic viscosity between the liquid and
    // its walls (and the ball), m^2/s.
    float wallViscosity = defaultWallViscosity;
};

#endif
