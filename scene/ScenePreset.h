#ifndef LUMEQ_SCENEPRESET_H
#define LUMEQ_SCENEPRESET_H

#include "Geometry/BoundingBox.h"
#include "fluid/FluidParameters.h"
#include "scene/LiquidLattice.h"
#include "scene/ShapeDescription.h"

#include <QMatrix4x4>
#include <QString>
#include <QVector>
#include <QVector3D>

#include <array>
#include <memory>
#include <vector>

class Simulation;

// Everything one scene is made from: its container and obstacles, where
// its liquid starts, the liquid's constants, the grids and the starting
// camera. Scene files (SceneFile) fill it in, every number resolved; the
// built-in scenes are scene files compiled into the program.
struct ScenePreset
{
    QString label;  // the entry in the scene list
    ShapeDescription container;
    std::vector<ShapeDescription> obstacles;

    // Where the liquid starts: the boxes if there are any, otherwise the
    // container up to `fill` of its height from the bottom; never inside
    // an obstacle. The starting positions are drawn from the C library's
    // generator seeded with `seed`: random points of the region, or the
    // sites of a lattice at the particle spacing (LiquidLattice), jittered.
    enum class Arrangement
    {
        Random,
        Lattice,
    };
    int particleCount = 3000;
    float fill = 1.0f;
    std::vector<BoundingBox> boxes;
    float fluidVolume = 0.5f;  // m^3 at rest density; the particles share its mass
    unsigned seed = 1;
    Arrangement arrangement = Arrangement::Random;
    // How far the lattice keeps from the walls, as a share of the spacing:
    // a divergence-free liquid's walls are particles it must not start in.
    double latticeClearance() const
    {
        return physics.solver == FluidParameters::Solver::Dfsph ? LiquidLattice::wallClearance : 0.0;
    }

    // The liquid's constants, its step and the grids.
    FluidParameters physics;

    // The camera looks at the origin from `cameraDistance` metres, raised
    // by `cameraElevation` degrees and turned `cameraAzimuth` degrees about
    // y from the -z side.
    float cameraDistance = 2.828427f;
    float cameraElevation = 45.0f;
    float cameraAzimuth = 0.0f;

    // How the container is drawn at the start: not at all, as the lines of
    // its edges, or as faint glass over the liquid.
    enum class ContainerLook
    {
        Hidden,
        Wireframe,
        Glass,
    };
    ContainerLook containerLook = ContainerLook::Hidden;

    // The built-in scenes, in list order: Sphere, Cube, Cylinder and
    // Sphere - High resolution.
    static const std::vector<ScenePreset>& all();
    // How many there are, known without reading them: for code that runs
    // before the program's resources are registered.
    static int builtInCount();
    static const ScenePreset& sphere() { return all()[0]; }
    static const ScenePreset& cube() { return all()[1]; }
    static const ScenePreset& cylinder() { return all()[2]; }
    static const ScenePreset& sphereHighResolution() { return all()[3]; }
    // The built-in preset whose label is `label`, or null.
    static const ScenePreset* find(const QString& label);
    // The built-in scene called `name` in any case ("cube", "sphere - high
    // resolution"), or null with `error` naming the scenes there are.
    static const ScenePreset* findBuiltIn(const QString& name, QString& error);
    // The built-in scenes' names in a sentence: 'Sphere', 'Cube', ... and
    // 'Sphere - High resolution'.
    static QString builtInNames();
    // A built-in scene by its name (findBuiltIn), or a scene file or a mesh
    // file by its path (SceneFile::open). A bare word that is neither is
    // taken for a mistyped name. On failure leaves `preset` untouched and
    // says why in one line.
    static bool open(const QString& nameOrPath, ScenePreset& preset, QString& error);

    // The same liquid with another particle count: h scaled so that every
    // particle keeps about as many neighbours, and both grids and the
    // longest step scaled with h (the step no longer than is stable).
    ScenePreset withParticleCount(int count) const;

    // The longest step this liquid takes without blowing up: sound must
    // not cross more than 0.3 h in a step (sound speed sqrt(k / rho0)),
    // nor gravity move a particle from rest by more than h / 32, nor
    // viscosity damp a velocity difference past its reversal, nor cohesion
    // pull a particle across h (sqrt(h^3 / sigma)).
    float longestStableStep() const;
    // Why this liquid cannot step by `dt` seconds, in one line, or an empty
    // string if it can: a step must be longer than 0 and no longer than the
    // longest stable step. `written` is dt as the user wrote it.
    QString stepRefusal(float dt, const QString& written) const;
    // A divergence-free liquid (physics.solver) has its own rule, that of
    // longestDivergenceFreeStep().
    // The strongest surface tension the stiffness holds: k h / 8. Beyond
    // it the cohesive pull squeezes the liquid well past its rest density.
    double strongestSurfaceTension() const { return double(physics.stiffness) * double(physics.smoothingLength) / 8.0; }
    // The longest step a divergence-free liquid takes at a fixed length:
    // gravity must not move a particle from rest by more than h / 32, nor
    // viscosity damp past a reversal, nor the shortest capillary wave
    // cross a spacing; its speed the CFL step keeps in check.
    float longestDivergenceFreeStep() const;

    // The camera's vertical field of view, in degrees.
    static constexpr float cameraFieldOfView = 45.0f;
    // Where the camera stands.
    QVector3D cameraEye() const;
    // The camera's placement: from camera space (looking down -z, y up) to
    // the world, looking at the origin from cameraEye().
    QMatrix4x4 cameraPlacement() const;

    // The liquid is simulated in a frame centred on its container, so that
    // a scene far from the world's origin steps exactly as one at it, in
    // full single precision; drawing and files place that frame back in
    // the world by this offset. Zero for the built-in scenes.
    QVector3D liquidOrigin() const { return container.centre(); }
    // A shape's placement in that frame, and the starting boxes there.
    QMatrix4x4 placementInLiquid(const ShapeDescription& shape) const;
    std::vector<BoundingBox> boxesInLiquid() const;

    std::unique_ptr<Simulation> createSimulation() const;
};

#endif
