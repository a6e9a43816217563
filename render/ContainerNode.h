#ifndef LUMEQ_CONTAINERNODE_H
#define LUMEQ_CONTAINERNODE_H

#include "Geometry/MeshData.h"
#include "render/ShaderProgram.h"
#include "render/ShapeNode.h"
#include "scene/ScenePreset.h"

#include <QColor>
#include <QGLBuffer>
#include <QVector>

// The liquid's container in a scene graph: a shape node that is drawn in
// one of three looks instead of its material: not at all, as the lines of
// its edges (WireframeEdges), or as faint glass, tinted, lit and more
// opaque where it turns away from the eye. Both looks blend over what lies
// behind them and write no depth, so the node must be drawn after
// everything opaque. The lines, the glass's triangles and the two programs
// are made on the first draw in a look that needs them: a container that
// stays hidden owns no GL objects.
class ContainerNode : public ShapeNode
{
public:
    using Look = ScenePreset::ContainerLook;

    ContainerNode(AbstractObject* parent, const Geometry& shape);
    ~ContainerNode() override;

    // Draws the container in its look with its own programs, seen by the
    // camera `meshes` was last given; then binds `meshes` again.
    void draw(ShaderProgram* meshes) override;

    Look look() const { return shown; }
    void setLook(Look look) { shown = look; }
    // Hidden, wireframe, glass, and hidden again.
    void cycleLook();
    // "hidden", "wireframe" or "glass", as scene files write it.
    static const char* lookName(Look look);

    // How far the liquid is drawn past the wall, in metres (0 unless
    // told): the lines and the glass are drawn that much nearer the eye,
    // and more where the wall is seen edge-on, so that the near side shows
    // over it.
    void setLift(float metres) { liftMetres = metres; }
    float lift() const { return liftMetres; }

    // What the looks are drawn in: dark lines; a pale blue-grey glass,
    // its alpha the share of the light it takes where it faces the eye.
    static QColor lineColour();
    static QColor glassTint();

    // Whether the lines have been made, and how many there are.
    bool hasLines() const { return lineBuffer.isCreated(); }
    int lineCount() const { return lines; }
    // Whether the glass's triangles have been made.
    bool hasGlass() const { return glassIndexBuffer.isCreated(); }

    // The shape's triangles, each wound counter-clockwise as seen from the
    // side its vertices' normals face, so that culling tells the wall's
    // outside from its inside whichever way the shape winds them.
    static QVector<unsigned int> outwardIndices(const MeshData& mesh);

private:
    void drawWireframe(ShaderProgram* meshes);
    void drawGlass(ShaderProgram* meshes);

    Look shown = Look::Hidden;
    float liftMetres = 0.0f;
    ShaderProgram lineProgram;
    ShaderProgram glassProgram;
    bool lineProgramBuilt = false;
    bool glassProgramBuilt = false;
    QGLBuffer lineBuffer;
    QGLBuffer lineNormalBuffer;
    int lines = 0;
    QGLBuffer glassVertexBuffer;
    QGLBuffer glassNormalBuffer;
    QGLBuffer glassIndexBuffer;
    int glassIndices = 0;
};

#endif
