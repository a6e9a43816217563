#ifndef LUMEQ_SCENEPRESET_H
#define LUMEQ_SCENEPRESET_H

#include <QString>
#include <QVector3D>

#include <memory>
#include <vector>

class AbstractObject;
class Geometry;
class SPH;
class Scene;

// The numbers that make one scene of the list: its container and its
// fluid. Every place that needs a scene's numbers (the scenes themselves,
// the tests, the benchmarks, the scripts through the programs) reads them
// here.
struct ScenePreset
{
    enum class Container
    {
        Sphere,
        Cube,
        Cylinder,
    };

    // Fluid constants that every scene shares.
    static constexpr float viscosity = 20.0f;
    static constexpr float stiffness = 5000.0f;
    static constexpr float surfaceTension = 0.3f;
    static constexpr float restDensity = 998.29f;
    static QVector3D gravity() { return QVector3D(0.0f, -9.81f, 0.0f); }

    const char* label;       // the entry in the scene list
    Container container;
    float smoothingLength;   // h
    unsigned gridCells;      // neighbour-grid cells on each axis
    unsigned surfaceCells;   // polygoniser cells on each axis
    int particleCount;
    float fluidVolume;       // at rest density; the particles share its mass
    float maxTimeStep;       // seconds
    // Builds the scene this row describes, with the numbers of `preset`.
    std::unique_ptr<Scene> (*make)(const ScenePreset& preset);

    // The four scenes, in list order.
    static const std::vector<ScenePreset>& all();
    static const ScenePreset& sphere() { return all()[0]; }
    static const ScenePreset& cube() { return all()[1]; }
    static const ScenePreset& cylinder() { return all()[2]; }
    static const ScenePreset& sphereHighResolution() { return all()[3]; }
    // The preset whose label is `label`, or null.
    static const ScenePreset* find(const QString& label);

    // The same liquid with another particle count: h scaled so that every
    // particle keeps about as many neighbours, and both grids and the
    // longest step scaled with h.
    ScenePreset withParticleCount(int count) const;

    std::unique_ptr<Scene> createScene() const;

    // The fluid of this preset as the scenes build it: a child of `parent`
    // seeded inside `container`.
    SPH makeFluid(AbstractObject* parent, Geometry* container) const;
};

#endif
