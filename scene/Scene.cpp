/*
 * Builds a whole scene from a preset in one constructor: the shapes first, then the starting
 * points, then the fluid that takes both. The region the points come from reads the shapes through
 * placements local to the constructor, which live until the points are drawn. Only after the fluid
 * exists does the container go below it and are the obstacles handed over.
 */
#include "scene/Scene.h"

#include "Geometry/Geometry.h"
#include "Geometry/PlacedShape.h"
#include "fluid/SPH.h"
#include "scene/LiquidLattice.h"
#include "scene/LiquidRegion.h"

#include <QVector3D>

#include <cstdlib>

Scene::Scene(const ScenePreset& preset)
    : AbstractObject(nullptr)
    , scenePreset(preset)
    , sceneCamera(this, 45.0f, 800, 600, 0.01f, 200.0f)
    , skyBox(this, Material())
    , containerShape(preset.container.makeShape(nullptr, Material()))
{
    std::vector<PlacedShape> placedObstacles;
    for (const ShapeDescription& described : preset.obstacles) {
        // Each shape lies on the heap, so the pointers in placedObstacles stay good while this
        // vector grows.
        obstacleShapes.push_back(described.makeShape(nullptr, obstacleMaterial()));
        placedObstacles.emplace_back(obstacleShapes.back().get(), obstacleShapes.back()->localMatrix());
    }

    // Each scene draws its starting points from its own seed, so that a
    // scene starts the same whatever was built before it.
    const PlacedShape placedContainer(containerShape.get(), containerShape->localMatrix());
    const LiquidRegion region(placedContainer, placedObstacles, preset.fill, preset.boxes);
    // Must come before the points are made: the random arrangement and the lattice's jitter both
    // draw from std::rand().
    std::srand(preset.seed);
    const QVector<QVector3D> start =
        preset.arrangement == ScenePreset::Arrangement::Lattice
            ? LiquidLattice(region, preset.gravity).layout(preset.particleCount, preset.fluidVolume).points
            : region.randomPoints(preset.particleCount);

    const ScenePreset& p = preset;
    sph = std::make_unique<SPH>(this, containerShape.get(), p.smoothingLength, p.viscosity, p.stiffness,
                                p.surfaceTension, p.gridCells[0], p.gridCells[1], p.gridCells[2], p.surfaceCells[0],
                                p.surfaceCells[1], p.surfaceCells[2], start, p.restDensity, p.fluidVolume,
                                p.maxTimeStep, p.gravity);
    // The container has no parent until here, because the fluid is its parent and is built from
    // it.
    containerShape->setParent(sph.get());
    for (const std::unique_ptr<Geometry>& obstacle : obstacleShapes)
        sph->addObstacle(obstacle.get());

    skyBox.localMatrix().scale(100.0f);
    sceneCamera.lookAt(preset.cameraEye(), QVector3D(0.0f, 0.0f, 0.0f), QVector3D(0.0f, 1.0f, 0.0f));
}

Scene::~Scene()
{
    // The fluid refers to the shapes; it goes first.
    sph.reset();
}

void Scene::resize(unsigned int width, unsigned int height)
{
    sceneCamera.resize(width, height);
}

Material Scene::obstacleMaterial()
{
    return Material(QColor(170, 160, 140));
}
