#ifndef LUMEQ_SCENE_H
#define LUMEQ_SCENE_H

#include "Geometry/Cube.h"
#include "scene/AbstractObject.h"
#include "scene/Camera.h"
#include "scene/ScenePreset.h"

#include <memory>
#include <vector>

class Geometry;
class SPH;

// Root of one scene graph, built from a preset: the camera, the sky box and
// the fluid, in this order, with the container and the obstacles below the
// fluid so that they turn with it. Every node is owned by the scene.
class Scene : public AbstractObject
{
public:
    explicit Scene(const ScenePreset& preset);
    ~Scene() override;

    Camera* camera() { return &sceneCamera; }
    const Camera* camera() const { return &sceneCamera; }
    SPH* fluid() { return sph.get(); }
    const SPH* fluid() const { return sph.get(); }
    Geometry* container() { return containerShape.get(); }

    // The view's size in pixels, for the camera's aspect ratio.
    void resize(unsigned int width, unsigned int height);

    // The numbers the scene was built from.
    const ScenePreset& preset() const { return scenePreset; }

    // How obstacles are drawn: a lit, warm grey.
    static Material obstacleMaterial();

private:
    ScenePreset scenePreset;
    Camera sceneCamera;
    Cube skyBox;
    std::unique_ptr<Geometry> containerShape;
    std::vector<std::unique_ptr<Geometry>> obstacleShapes;
    std::unique_ptr<SPH> sph;
};

#endif
