#ifndef LUMEQ_SHAPENODE_H
#define LUMEQ_SHAPENODE_H

#include "render/AbstractObject.h"
#include "render/Material.h"

#include <QGLBuffer>
#include <QMatrix4x4>

class Geometry;

// A shape in a scene graph, drawn as its triangle mesh with its material.
// The mesh is uploaded on the first draw, where a GL context is current, so
// a node that is never drawn owns no GL objects.
class ShapeNode : public AbstractObject
{
public:
    ShapeNode(AbstractObject* parent, const Geometry& shape, const Material& material);
    ~ShapeNode() override;

    void draw(ShaderProgram* program) override;
    // The shape's mesh alone, placed by `world` and shaded with `material`
    // instead of its own; its children are not drawn.
    void drawMesh(ShaderProgram* program, const QMatrix4x4& world, const Material& material);

    const Geometry& shape() const { return geometry; }
    const Material& material() const { return shapeMaterial; }
    int indexCount() const { return indices; }
    bool hasMesh() const { return indexBuffer.isCreated(); }

private:
    void buildMesh();

    const Geometry& geometry;
    Material shapeMaterial;
    QGLBuffer vertexBuffer;
    QGLBuffer normalBuffer;
    QGLBuffer indexBuffer;
    int indices;
};

#endif
