#include "scene/Scene.h"

Scene::Scene()
    : AbstractObject(nullptr)
    , sceneCamera(this, 45.0f, 800, 600, 0.01f, 200.0f)
{
}

Scene::~Scene() = default;

void Scene::resize(unsigned int width, unsigned int height)
{
    sceneCamera.resize(width, height);
}
