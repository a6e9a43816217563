#ifndef LUMEQ_FLUIDNODE_H
#define LUMEQ_FLUIDNODE_H

#include "Geometry/Sphere.h"
#include "render/AbstractObject.h"
#include "render/Material.h"
#include "render/ParticleRenderer.h"
#include "render/ShapeNode.h"

#include <vector>

class FluidSurface;
class SPH;

// The fluid in a scene graph: its node follows the fluid's frame, and it
// draws the liquid as particles (mode 0) or as its polygonised surface
// (mode 1) in grey or refracting water, the obstacles standing in it and
// the ball that pushes it. The container is never drawn, and a liquid that
// is no longer finite is not drawn either.
class FluidNode : public AbstractObject
{
public:
    FluidNode(AbstractObject* parent, SPH& fluid, FluidSurface& surface);

    // Takes the fluid's frame, placed in the world, as the node's local
    // matrix first.
    void updateWorldMatrix() override;
    void draw(ShaderProgram* program) override;

    // An obstacle's node: drawn before the liquid.
    void addObstacle(ShapeNode* obstacle);

    // In surface mode, samples and polygonises the surface if the particles
    // have moved since it was last done; returns whether it did. Drawing
    // calls it too, so the surface drawn is always that of the particles.
    bool updateSurface();
    void toggleDrawMode();
    // Alternates between refracting and grey.
    void toggleRefraction();
    unsigned drawMode() const { return mode; }
    const Material& material() const { return fluidMaterial; }
    const ParticleRenderer& particleRenderer() const { return particleSpheres; }

    SPH& fluid() { return liquid; }
    const SPH& fluid() const { return liquid; }
    FluidSurface& surface() { return fluidSurface; }

private:
    SPH& liquid;
    FluidSurface& fluidSurface;
    unsigned mode = 0;
    Material fluidMaterial;
    ParticleRenderer particleSpheres;
    std::vector<ShapeNode*> obstacleNodes;
    // The ball as it is drawn: the unit sphere, placed at each draw.
    Sphere ballSphere;
    ShapeNode ballShape;
};

#endif
