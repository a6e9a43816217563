#include "scene/Scene.h"

#include "Geometry/Cube.h"
#include "Geometry/Geometry.h"
#include "fluid/SPH.h"

#include <QVector3D>

Scene::Scene(const ScenePreset& preset)
    : AbstractObject(nullptr)
    , scenePreset(preset)
    , sceneCamera(this, 45.0f, 800, 600, 0.01f, 200.0f)
{
}

Scene::~Scene() = default;

void Scene::resize(unsigned int width, unsigned int height)
{
    sceneCamera.resize(width, height);
}

void Scene::arrange(Cube& skyBox, Geometry& container, SPH& fluid)
{
    skyBox.localMatrix().scale(100.0f);
    container.setParent(&fluid);
    sceneCamera.lookAt(QVector3D(0.0f, 2.0f, -2.0f), QVector3D(0.0f, 0.0f, 0.0f), QVector3D(0.0f, 1.0f, 0.0f));
}
