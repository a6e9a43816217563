#ifndef LUMEQ_SCENE_H
#define LUMEQ_SCENE_H

#include "Geometry/Cube.h"
#include "render/AbstractObject.h"
#include "render/Camera.h"
#include "render/ContainerNode.h"
#include "render/FluidNode.h"
#include "render/ShapeNode.h"
#include "scene/ScenePreset.h"

#include <memory>
#include <vector>

class SPH;
class Simulation;

// The drawn scene: the root of a scene graph over one simulation, with the
// camera, the sky box and the fluid in this order, and the container and
// the obstacles below the fluid so that they turn with it. The container is
// drawn last, in the look the preset starts it in: glass blends over
// everything behind it. The scene owns its simulation and every node.
class Scene : public AbstractObject
{
public:
    explicit Scene(const ScenePreset& preset);
    ~Scene() override;

    Camera* camera() { return &sceneCamera; }
    const Camera* camera() const { return &sceneCamera; }
    Simulation& simulation() { return *sim; }
    const Simulation& simulation() const { return *sim; }
    SPH* fluid();
    const SPH* fluid() const;
    FluidNode* fluidNode() { return &liquidNode; }
    const FluidNode* fluidNode() const { return &liquidNode; }
    ContainerNode* container() { return &containerNode; }
    const ContainerNode* container() const { return &containerNode; }
    const std::vector<std::unique_ptr<ShapeNode>>& obstacles() const { return obstacleNodes; }

    void draw(ShaderProgram* program) override;

    // The view's size in pixels, for the camera's aspect ratio.
    void resize(unsigned int width, unsigned int height);

    // The numbers the scene was built from.
    const ScenePreset& preset() const;

    // How obstacles are drawn: a lit, warm grey.
    static Material obstacleMaterial();

private:
    std::unique_ptr<Simulation> sim;
    Camera sceneCamera;
    Cube skyCube;
    ShapeNode skyBox;
    FluidNode liquidNode;
    ContainerNode containerNode;
    std::vector<std::unique_ptr<ShapeNode>> obstacleNodes;
};

#endif
