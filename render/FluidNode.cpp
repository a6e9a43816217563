/*
 * Places the liquid, its obstacles and the pushing ball in the scene and draws them. The matrix
 * update must run before draw, which reads the stored world matrix for ball and liquid. The liquid
 * and its surface are held by reference, so both must outlive the node.
 */
#include "render/FluidNode.h"

#include "fluid/SPH.h"
#include "render/ShaderProgram.h"
#include "render/SurfaceRenderer.h"
#include "surface/FluidSurface.h"

namespace {

Material greyMaterial()
{
    return Material(QColor(128, 128, 128, 255));
}

}

FluidNode::FluidNode(AbstractObject* parent, SPH& fluid, FluidSurface& surface)
    : AbstractObject(parent)
    , liquid(fluid)
    , fluidSurface(surface)
    , fluidMaterial(greyMaterial())
    , ballShape(nullptr, ballSphere, Material())
{
}

void FluidNode::updateWorldMatrix()
{
    localMatrix() = liquid.worldMatrix();
    AbstractObject::updateWorldMatrix();
}

void FluidNode::addObstacle(ShapeNode* obstacle)
{
    // Parenting makes the obstacle follow the fluid's frame; draw here does not call the base
    // version, so the obstacle is not drawn again as a child.
    obstacle->setParent(this);
    obstacleNodes.push_back(obstacle);
}

bool FluidNode::updateSurface()
{
    if (mode != 1)
        return false;
    return fluidSurface.update();
}

void FluidNode::draw(ShaderProgram* program)
{
    for (ShapeNode* obstacle : obstacleNodes)
        obstacle->draw(program);
    // The ball in the liquid's own material, so that it looks like what
    // it pushes.
    const Pusher& ball = liquid.pusher();
    if (ball.isActive()) {
        QMatrix4x4 placement = worldMatrix();
        placement.translate(ball.centre());
        // The scale is the diameter: a radius of 0.1 gives 0.2.
        placement.scale(2.0f * ball.radius());
        ballShape.drawMesh(program, placement, fluidMaterial);
    }
    // Tested only here, so obstacles and ball still show.
    if (!liquid.isFinite())
        return;
    if (mode == 0) {
        particleSpheres.draw(liquid.particleStore(), worldMatrix(), fluidMaterial, program);
    } else if (mode == 1) {
        program->setMaterial(fluidMaterial);
        updateSurface();
        SurfaceRenderer::draw(fluidSurface.polygonizer(), worldMatrix(), program);
    }
}

void FluidNode::toggleDrawMode()
{
    mode = mode == 0 ? 1 : 0;
}

void FluidNode::toggleRefraction()
{
    // The exact comparison works because the grey material's index is set to exactly 1.
    if (fluidMaterial.refractiveIndex() == 1.0f)
        fluidMaterial = Material(1.33f);
    else
        fluidMaterial = greyMaterial();
}
