/*
 * Turns a shape's description into the matrix that places it, the point its middle lands on and
 * the geometry itself. The geometry is built unplaced, so a caller pairs it with the matrix.
 */
#include "scene/ShapeDescription.h"

#include "Geometry/Cube.h"
#include "Geometry/Cylinder.h"
#include "Geometry/Mesh.h"
#include "Geometry/Sphere.h"
#include "Geometry/TriangleMesh.h"

#include <QVector4D>

QMatrix4x4 ShapeDescription::placement() const
{
    QMatrix4x4 matrix;
    // An unmoved shape keeps an identity matrix, exactly.
    if (position != QVector3D())
        matrix.translate(position);
    // Each call multiplies on the right, so the steps are written in reverse: the last one, the
    // scale, reaches a point first.
    if (rotation.z() != 0.0f)
        matrix.rotate(rotation.z(), 0.0f, 0.0f, 1.0f);
    if (rotation.y() != 0.0f)
        matrix.rotate(rotation.y(), 0.0f, 1.0f, 0.0f);
    if (rotation.x() != 0.0f)
        matrix.rotate(rotation.x(), 1.0f, 0.0f, 0.0f);
    if (scale != QVector3D(1.0f, 1.0f, 1.0f))
        matrix.scale(scale);
    return matrix;
}

QVector3D ShapeDescription::centre() const
{
    if (kind != Kind::Mesh || !mesh)
        return position;
    const BoundingBox box = mesh->boundingBox();
    const QVector3D middle = 0.5f * (box.min() + box.max());
    const float size = (box.max() - box.min()).length();
    // A fitted mesh is centred on its origin but for rounding.
    if (middle.length() <= 1e-6f * size)
        return position;
    QMatrix4x4 turnAndScale = placement();
    // With the move cleared, the map only scales and turns the middle; position is added after.
    // Unturned, scale 2, middle (1, 0, 0) and position (0, 3, 0) give (2, 3, 0).
    turnAndScale.setColumn(3, QVector4D(0.0f, 0.0f, 0.0f, 1.0f));
    return position + turnAndScale.map(middle);
}

std::unique_ptr<Geometry> ShapeDescription::makeShape() const
{
    std::unique_ptr<Geometry> shape;
    switch (kind) {
    case Kind::Sphere:
        shape = std::make_unique<Sphere>();
        break;
    case Kind::Cube:
        shape = std::make_unique<Cube>();
        break;
    case Kind::Cylinder:
        shape = std::make_unique<Cylinder>();
        break;
    case Kind::Mesh:
        // The triangles must be loaded by now, though centre() accepts a mesh without them.
        shape = std::make_unique<Mesh>(*mesh);
        break;
    }
    return shape;
}

const char* ShapeDescription::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Sphere: return "sphere";
    case Kind::Cube: return "cube";
    case Kind::Cylinder: return "cylinder";
    case Kind::Mesh: return "mesh";
    }
    return "";
}
