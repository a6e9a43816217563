/*
 * Turns a preset into a scene graph: the constructor creates the simulation, builds nodes over its
 * fluid, surface, container and obstacle shapes, then places them along with the sky box and
 * camera. The simulation has to exist before the nodes, which the member order in the class
 * ensures. Later calls for the fluid, preset or view size go on to the simulation or camera.
 */
#include "render/Scene.h"

#include "fluid/SPH.h"
#include "scene/Simulation.h"
#include "surface/FluidSurface.h"

Scene::Scene(const ScenePreset& preset)
    : AbstractObject(nullptr)
    , sim(preset.createSimulation())
    , sceneCamera(this, ScenePreset::cameraFieldOfView, 800, 600, 0.01f, 200.0f)
    , skyBox(this, skyCube, Material())
    , liquidNode(this, sim->fluid(), sim->surface())
    , containerNode(&liquidNode, sim->container(), Material())
{
    for (const std::unique_ptr<Geometry>& obstacle : sim->obstacleShapes()) {
        obstacleNodes.push_back(std::make_unique<ShapeNode>(nullptr, *obstacle, obstacleMaterial()));
        liquidNode.addObstacle(obstacleNodes.back().get());
    }
    // Pairs by index: shape k of the simulation must be obstacle k of the preset, which must list
    // at least as many.
    for (size_t k = 0; k < obstacleNodes.size(); ++k)
        obstacleNodes[k]->localMatrix() = preset.placementInLiquid(preset.obstacles[k]);
    containerNode.localMatrix() = preset.placementInLiquid(preset.container);

    skyBox.localMatrix().scale(100.0f);
    sceneCamera.localMatrix() = preset.cameraPlacement();
}

// The nodes, declared after the simulation they refer to, go first.
Scene::~Scene() = default;

SPH* Scene::fluid()
{
    return &sim->fluid();
}

const SPH* Scene::fluid() const
{
    return &sim->fluid();
}

const ScenePreset& Scene::preset() const
{
    return sim->preset();
}

void Scene::resize(unsigned int width, unsigned int height)
{
    sceneCamera.resize(width, height);
}

Material Scene::obstacleMaterial()
{
    return Material(QColor(170, 160, 140));
}
