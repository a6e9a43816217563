#ifndef LUMEQ_CYLINDER_H
#define LUMEQ_CYLINDER_H

#include "Geometry/Geometry.h"
#include "Geometry/MeshData.h"

// Radius 0.5 around the y axis, from y = -0.5 to 0.5, closed by two caps.
class Cylinder : public Geometry
{
public:
    bool intersect(const Ray& ray, Intersection& intersection) const override;
    bool contains(const QVector3D& point) const override;
    bool isConvex() const override { return true; }
    BoundingBox boundingBox() const override;
    QVector3D farthestPoint(const QVector3D& direction) const override;
    QVector3D randomPoint() const override;
    MeshData drawnMesh() const override { return meshData(); }

    // The mesh lists it is drawn with: 60 segments, 242 vertices and
    // 720 indices (bottom cap, side, top cap).
    static MeshData meshData();
};

#endif
