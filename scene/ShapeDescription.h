#ifndef LUMEQ_SHAPEDESCRIPTION_H
#define LUMEQ_SHAPEDESCRIPTION_H

#include <QMatrix4x4>
#include <QString>
#include <QVector3D>

#include <memory>

class Geometry;
struct TriangleMesh;

// One shape of a scene, a container or an obstacle: which shape, and where
// it stands in the liquid's frame. The unit shapes (and meshes fitted into
// the unit box) are 1 m across before their scale.
struct ShapeDescription
{
    enum class Kind
    {
        Sphere,
        Cube,
        Cylinder,
        Mesh,
    };

    Kind kind = Kind::Sphere;
    // A mesh's file and its triangles, read when the scene was loaded.
    QString file;
    std::shared_ptr<const TriangleMesh> mesh;
    QVector3D scale { 1.0f, 1.0f, 1.0f };
    QVector3D rotation;  // degrees about x, then y, then z
    QVector3D position;  // metres

    // Scale first, then the three turns, then the move.
    QMatrix4x4 placement() const;
    // Where the middle of the placed shape lies: its position, or, for a
    // mesh whose own origin lies away from the middle of its box (one not
    // fitted into the unit box), the placed middle of that box.
    QVector3D centre() const;
    // The shape in its own space; placement() sets it into the liquid's.
    std::unique_ptr<Geometry> makeShape() const;

    // "sphere", "cube", "cylinder" or "mesh".
    static const char* kindName(Kind kind);
};

#endif
