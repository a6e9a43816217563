#ifndef LUMEQ_MESH_H
#define LUMEQ_MESH_H

#include "Geometry/Geometry.h"
#include "Geometry/MeshData.h"
#include "Geometry/TriangleMesh.h"

#include <array>
#include <memory>
#include <vector>

class EmbreeDevice;
class EmbreeScene;
class OccupancyGrid;

// A closed triangle mesh as a shape, in the mesh's own coordinates. The
// triangles must bound a solid with nonzero volume and face outwards, as
// MeshReader leaves them. Ray queries go through Embree, so every query
// may come from any thread.
class Mesh : public Geometry
{
public:
    explicit Mesh(TriangleMesh triangles);
    ~Mesh() override;

    // The nearest hit at t >= 0, with the unit outward normal of the
    // triangle hit, from inside or outside alike.
    bool intersect(const Ray& ray, Intersection& intersection) const override;
    // Asks Embree about the segment alone, and not at all when the segment
    // stays in cells the surface misses.
    bool intersectSegment(const Ray& ray, Intersection& intersection) const override;
    // Points within a millionth of the box's size of the surface count as
    // on it, and so as contained.
    bool contains(const QVector3D& point) const override;
    BoundingBox boundingBox() const override;
    QVector3D farthestPoint(const QVector3D& direction) const override;
    // Rejection sampling in the box, three draws of std::rand() per try.
    QVector3D randomPoint() const override;
    MeshData drawnMesh() const override { return meshData(); }

    // The lists it is drawn with: three vertices of their own per triangle
    // with the triangle's normal, so that faces look flat.
    MeshData meshData() const;

    const TriangleMesh& triangles() const { return mesh; }

    // The unit directions contains() casts its rays in, in order: one per
    // octant, along no axis or diagonal.
    static const std::array<QVector3D, 8>& probeDirections();

private:
    // The nearest hit with t in [0, tFar], false when there is none.
    bool castRay(const QVector3D& origin, const QVector3D& direction, float tFar, Intersection& intersection,
                 float& u, float& v, unsigned int& triangle) const;
    // Whether the ray from `point` along `direction` settles containment:
    // it misses the mesh, or first crosses a face clear of the face's
    // edges. Then `inside` holds the answer. Only the first `reach` of the
    // ray is cast when the occupancy grid can tell the side at its end.
    bool classifyAlong(const QVector3D& point, const QVector3D& direction, float reach, bool& inside) const;
    // Whether some triangle comes within the surface tolerance of `point`.
    bool nearSurface(const QVector3D& point) const;
    // Containment from the rays, wherever the point lies; rays of length
    // `probeReach` once the occupancy grid exists.
    bool containsByRays(const QVector3D& point, float probeReach) const;

    TriangleMesh mesh;
    // The unit outward normal of each triangle, zero for one without area.
    std::vector<QVector3D> normals;
    // Embree sees only triangles with area; its primitive IDs map back.
    std::vector<unsigned int> triangleOfPrimitive;
    BoundingBox box;
    // Distance from the surface within which a point counts as on it.
    float surfaceTolerance;
    std::unique_ptr<EmbreeDevice> device;
    std::unique_ptr<EmbreeScene> scene;
    // Answers containment away from the surface without a ray.
    std::unique_ptr<OccupancyGrid> grid;
};

#endif
