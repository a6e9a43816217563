#ifndef LUMEQ_CUBE_H
#define LUMEQ_CUBE_H

#include "Geometry/Geometry.h"
#include "Geometry/MeshData.h"

// The box from -0.5 to 0.5 on each axis. Scaled up it is the sky box; as a
// container it keeps the fluid inside.
class Cube : public Geometry
{
public:
    bool intersect(const Ray& ray, Intersection& intersection) const override;
    bool contains(const QVector3D& point) const override;
    bool isConvex() const override { return true; }
    BoundingBox boundingBox() const override;
    QVector3D farthestPoint(const QVector3D& direction) const override;
    QVector3D randomPoint() const override;
    MeshData drawnMesh() const override { return meshData(); }

    // The mesh lists it is drawn with: 24 vertices, four per face in
    // the order x-, x+, y-, y+, z-, z+, and 36 indices.
    static MeshData meshData();

    // Component 0, 1 or 2 of v; any other axis is a programming error.
    float vectorCoord(const QVector3D& v, unsigned int axis) const;

private:
    bool intersectFace(const Ray& ray, Intersection& result, unsigned int axis, int side,
                       float& t) const;
};

#endif
