#ifndef LUMEQ_SPHERE_H
#define LUMEQ_SPHERE_H

#include "Geometry/Geometry.h"
#include "Geometry/MeshData.h"

// Radius 0.5 around the origin.
class Sphere : public Geometry
{
public:
    bool intersect(const Ray& ray, Intersection& intersection) const override;
    bool contains(const QVector3D& point) const override;
    bool isConvex() const override { return true; }
    BoundingBox boundingBox() const override;
    QVector3D farthestPoint(const QVector3D& direction) const override;
    QVector3D randomPoint() const override;
    MeshData drawnMesh() const override { return meshData(); }

    // The mesh lists it is drawn with: two poles and 29 rings of 30
    // vertices (872 in all) and 5220 indices.
    static MeshData meshData();
};

#endif
