#ifndef LUMEQ_SCENE_H
#define LUMEQ_SCENE_H

#include "scene/AbstractObject.h"
#include "scene/Camera.h"

class SPH;

// Root of one scene graph: the camera and whatever a concrete scene adds
// (sky box, container, fluid). Every node is a member of the scene.
class Scene : public AbstractObject
{
public:
    Scene();
    ~Scene() override;

    Camera* camera() { return &sceneCamera; }
    const Camera* camera() const { return &sceneCamera; }

    // The view's size in pixels, for the camera's aspect ratio.
    void resize(unsigned int width, unsigned int height);

    virtual SPH* fluid() = 0;

private:
    Camera sceneCamera;
};

#endif
