#ifndef LUMEQ_SCENEPRESET_H
#define LUMEQ_SCENEPRESET_H

#include "Geometry/BoundingBox.h"
#include "scene/ShapeDescription.h"

#include <QString>
#include <QVector>
#include <QVector3D>

#include <array>
#include <memory>
#include <vector>

class Scene;

// Everything one scene is made from: its container and obstacles, where
// its liquid starts, the liquid's constants, the grids and the starting
// camera. Scene files (SceneFile) fill it in, every number resolved; the
// built-in scenes are scene files compiled into the program.
struct ScenePreset
{
    // The liquid of the built-in scenes, which scene files start from.
    static constexpr float defaultViscosity = 20.0f;
    static constexpr float defaultStiffness = 5000.0f;
    static constexpr float defaultSurfaceTension = 0.3f;
    static constexpr float defaultRestDensity = 998.29f;
    static QVector3D defaultGravity() { return QVector3D(0.0f, -9.81f, 0.0f); }

    QString label;  // the entry in the scene list
    ShapeDescription container;
    std::vector<ShapeDescription> obstacles;

    // Where the liquid starts: the boxes if there are any, otherwise the
    // container up to `fill` of its height from the bottom; never inside
    // an obstacle. The starting positions are drawn from the C library's
    // generator seeded with `seed`.
    int particleCount = 3000;
    float fill = 1.0f;
    std::vector<BoundingBox> boxes;
    float fluidVolume = 0.5f;  // m^3 at rest density; the particles share its mass
    unsigned seed = 1;

    float viscosity = defaultViscosity;
    float stiffness = defaultStiffness;
    float surfaceTension = defaultSurfaceTension;
    float restDensity = defaultRestDensity;
    QVector3D gravity = defaultGravity();
    float maxTimeStep = 0.01f;      // seconds
    float smoothingLength = 0.09f;  // h, metres
    std::array<unsigned, 3> gridCells { { 20, 20, 20 } };     // neighbour-grid cells on each axis
    std::array<unsigned, 3> surfaceCells { { 30, 30, 30 } };  // polygoniser cells on each axis

    // The camera looks at the origin from `cameraDistance` metres, raised
    // by `cameraElevation` degrees and turned `cameraAzimuth` degrees about
    // y from the -z side.
    float cameraDistance = 2.828427f;
    float cameraElevation = 45.0f;
    float cameraAzimuth = 0.0f;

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
    // The strongest surface tension the stiffness holds: k h / 8. Beyond
    // it the cohesive pull squeezes the liquid well past its rest density.
    double strongestSurfaceTension() const { return double(stiffness) * double(smoothingLength) / 8.0; }

    // Where the camera stands.
    QVector3D cameraEye() const;

    std::unique_ptr<Scene> createScene() const;
};

#endif
