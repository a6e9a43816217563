#ifndef LUMEQ_SCENE_H
#define LUMEQ_SCENE_H

#include "scene/AbstractObject.h"
#include "scene/Camera.h"
#include "scene/ScenePreset.h"

class Cube;
class Geometry;
class SPH;

// Root of one scene graph: the camera and whatever a concrete scene adds
// (sky box, container, fluid). Every node is a member of the scene.
class Scene : public AbstractObject
{
public:
    explicit Scene(const ScenePreset& preset);
    ~Scene() override;

    Camera* camera() { return &sceneCamera; }
    const Camera* camera() const { return &sceneCamera; }

    // The view's size in pixels, for the camera's aspect ratio.
    void resize(unsigned int width, unsigned int height);

    // The numbers the scene was built from.
    const ScenePreset& preset() const { return scenePreset; }

    virtual SPH* fluid() = 0;

protected:
    // The steps every scene takes once its members exist: the sky box is
    // scaled around the world, the container goes below the fluid (so that
    // it turns with it and its space is the fluid's frame), and the camera
    // looks at the origin.
    void arrange(Cube& skyBox, Geometry& container, SPH& fluid);

private:
    ScenePreset scenePreset;
    Camera sceneCamera;
};

#endif
