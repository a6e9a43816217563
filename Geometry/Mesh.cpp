#include "Geometry/Mesh.h"

#include "Geometry/EmbreeDevice.h"
#include "Geometry/EmbreeScene.h"
#include "Geometry/Intersection.h"
#include "Geometry/OccupancyGrid.h"
#include "Geometry/Ray.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// One direction in each octant, none along an axis or a diagonal, so that a
// point near a corner of a box-like mesh always has one that heads away from
// the corner's faces.
const std::array<QVector3D, 8> probes = {
    QVector3D(0.4176f, 0.5773f, 0.7016f).normalized(),   QVector3D(-0.6325f, -0.3821f, 0.6737f).normalized(),
    QVector3D(0.7123f, -0.5519f, -0.4336f).normalized(), QVector3D(-0.3905f, 0.7268f, -0.5651f).normalized(),
    QVector3D(-0.5387f, -0.6892f, -0.4841f).normalized(), QVector3D(0.6614f, -0.4127f, 0.6263f).normalized(),
    QVector3D(-0.7011f, 0.4469f, 0.5559f).normalized(),  QVector3D(0.4721f, 0.6903f, -0.5484f).normalized(),
};

// A hit this close to an edge of its triangle, in barycentric terms, may be
// the wrong one of two triangles at nearly the same t.
const float edgeMargin = 1e-4f;
// Nor does a ray that nearly lies in the face's plane tell the side.
const float grazingCosine = 1e-3f;
// Cells of the occupancy grid along the box's longest side.
const int gridCells = 64;

bool insideBox(const BoundingBox& box, const QVector3D& p, float margin)
{
    for (int a = 0; a < 3; ++a)
        if (!(p[a] >= box.min()[a] - margin && p[a] <= box.max()[a] + margin))
            return false;
    return true;
}

RTCRayHit makeRay(const QVector3D& origin, const QVector3D& direction, float tFar)
{
    RTCRayHit query;
    query.ray.org_x = origin.x();
    query.ray.org_y = origin.y();
    query.ray.org_z = origin.z();
    query.ray.tnear = 0.0f;
    query.ray.dir_x = direction.x();
    query.ray.dir_y = direction.y();
    query.ray.dir_z = direction.z();
    query.ray.time = 0.0f;
    query.ray.tfar = tFar;
    query.ray.mask = 0xFFFFFFFFu;
    query.ray.id = 0;
    query.ray.flags = 0;
    query.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    query.hit.primID = RTC_INVALID_GEOMETRY_ID;
    query.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    return query;
}

} // namespace

Mesh::Mesh(TriangleMesh triangles)
    : mesh(std::move(triangles))
    , surfaceTolerance(0.0f)
{
    if (mesh.isEmpty())
        qFatal("Mesh: no triangles");
    box = mesh.boundingBox();
    float extent = 0.0f;
    for (int a = 0; a < 3; ++a)
        extent = std::max(extent, box.max()[a] - box.min()[a]);
    surfaceTolerance = 1e-6f * extent;

    std::vector<TriangleMesh::Triangle> withArea;
    normals.reserve(mesh.triangles.size());
    for (size_t t = 0; t < mesh.triangles.size(); ++t) {
        const QVector3D n = mesh.areaNormal(t);
        if (n.lengthSquared() > 0.0f) {
            normals.push_back(n.normalized());
            withArea.push_back(mesh.triangles[t]);
            triangleOfPrimitive.push_back(unsigned(t));
        } else {
            normals.push_back(QVector3D());
        }
    }
    if (withArea.empty())
        qFatal("Mesh: no triangle has an area");
    device = std::make_unique<EmbreeDevice>();
    scene = std::make_unique<EmbreeScene>(*device, mesh.vertices, withArea);
    // The margin keeps a point that rounding puts in the next cell on the
    // same side as that cell, and clear of the surface tolerance.
    const float margin = 2.0f * surfaceTolerance + 1e-4f * extent / float(gridCells);
    // The grid asks before it exists, so with rays to infinity.
    grid = std::make_unique<OccupancyGrid>(mesh, box, gridCells, margin, [this](const QVector3D& p) {
        return containsByRays(p, std::numeric_limits<float>::infinity());
    });
}

Mesh::~Mesh() = default;

bool Mesh::castRay(const QVector3D& origin, const QVector3D& direction, float tFar, Intersection& intersection,
                   float& u, float& v, unsigned int& triangle) const
{
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit query = makeRay(origin, direction, tFar);
    rtcIntersect1(scene->handle(), &context, &query);
    if (query.hit.geomID == RTC_INVALID_GEOMETRY_ID)
        return false;
    const float t = query.ray.tfar;
    triangle = triangleOfPrimitive[query.hit.primID];
    u = query.hit.u;
    v = query.hit.v;
    intersection = Intersection(origin + t * direction, normals[triangle], t);
    return true;
}

bool Mesh::intersect(const Ray& ray, Intersection& intersection) const
{
    const QVector3D& d = ray.direction();
    if (d.x() == 0.0f && d.y() == 0.0f && d.z() == 0.0f)
        return false;
    float u, v;
    unsigned int triangle;
    return castRay(ray.origin(), d, std::numeric_limits<float>::infinity(), intersection, u, v, triangle);
}

bool Mesh::intersectSegment(const Ray& ray, Intersection& intersection) const
{
    const QVector3D& o = ray.origin();
    const QVector3D& d = ray.direction();
    if (d.x() == 0.0f && d.y() == 0.0f && d.z() == 0.0f)
        return false;
    if (grid->segmentIsClear(o, o + d))
        return false;
    float u, v;
    unsigned int triangle;
    return castRay(o, d, 1.0f, intersection, u, v, triangle);
}

bool Mesh::classifyAlong(const QVector3D& point, const QVector3D& direction, float reach, bool& inside) const
{
    Intersection hit;
    float u = 0.0f, v = 0.0f;
    unsigned int triangle = 0;
    if (!castRay(point, direction, reach, hit, u, v, triangle)) {
        if (reach < std::numeric_limits<float>::infinity()) {
            // Nothing on the way to the end: it is on the point's side.
            const OccupancyGrid::Cell end = grid->cellAt(point + reach * direction);
            if (end == OccupancyGrid::Surface)
                return classifyAlong(point, direction, std::numeric_limits<float>::infinity(), inside);
            inside = end == OccupancyGrid::Inside;
            return true;
        }
        // A closed surface surrounds every inside point: a ray that meets
        // nothing started outside, or on the surface, which the caller
        // checks.
        inside = false;
        return true;
    }
    if (u < edgeMargin || v < edgeMargin || 1.0f - u - v < edgeMargin)
        return false;
    const float cosine = QVector3D::dotProduct(normals[triangle], direction);
    if (std::fabs(cosine) < grazingCosine)
        return false;
    // The first crossing leaves the solid exactly when the point is in it.
    inside = cosine > 0.0f;
    return true;
}

namespace {

struct SurfaceSearch
{
    const TriangleMesh* mesh;
    const std::vector<unsigned int>* triangleOfPrimitive;
    bool found;
};

// Closest point on triangle abc to p (Ericson, Real-Time Collision
// Detection, 5.1.5), by the Voronoi region of p; returns the squared
// distance.
float squaredDistanceToTriangle(const QVector3D& p, const QVector3D& a, const QVector3D& b, const QVector3D& c)
{
    const QVector3D ab = b - a, ac = c - a, ap = p - a;
    const float d1 = QVector3D::dotProduct(ab, ap), d2 = QVector3D::dotProduct(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
        return ap.lengthSquared();
    const QVector3D bp = p - b;
    const float d3 = QVector3D::dotProduct(ab, bp), d4 = QVector3D::dotProduct(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
        return bp.lengthSquared();
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
        return (ap - d1 / (d1 - d3) * ab).lengthSquared();
    const QVector3D cp = p - c;
    const float d5 = QVector3D::dotProduct(ab, cp), d6 = QVector3D::dotProduct(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
        return cp.lengthSquared();
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
        return (ap - d2 / (d2 - d6) * ac).lengthSquared();
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f)
        return (bp - (d4 - d3) / ((d4 - d3) + (d5 - d6)) * (c - b)).lengthSquared();
    // Inside the face: the distance to its plane.
    const float denominator = 1.0f / (va + vb + vc);
    return (ap - vb * denominator * ab - vc * denominator * ac).lengthSquared();
}

bool touchesPoint(RTCPointQueryFunctionArguments* args)
{
    SurfaceSearch* search = static_cast<SurfaceSearch*>(args->userPtr);
    const TriangleMesh& mesh = *search->mesh;
    const TriangleMesh::Triangle& t = mesh.triangles[(*search->triangleOfPrimitive)[args->primID]];
    const RTCPointQuery* query = args->query;
    const QVector3D p(query->x, query->y, query->z);
    const float d2 = squaredDistanceToTriangle(p, mesh.vertices[t[0]], mesh.vertices[t[1]], mesh.vertices[t[2]]);
    if (d2 <= query->radius * query->radius) {
        search->found = true;
        // One is enough: a zero radius prunes the rest of the search.
        args->query->radius = 0.0f;
        return true;
    }
    return false;
}

} // namespace

bool Mesh::nearSurface(const QVector3D& point) const
{
    RTCPointQuery query;
    query.x = point.x();
    query.y = point.y();
    query.z = point.z();
    query.time = 0.0f;
    query.radius = surfaceTolerance;
    RTCPointQueryContext context;
    rtcInitPointQueryContext(&context);
    SurfaceSearch search{ &mesh, &triangleOfPrimitive, false };
    rtcPointQuery(scene->handle(), &query, &context, touchesPoint, &search);
    return search.found;
}

bool Mesh::contains(const QVector3D& point) const
{
    if (!insideBox(box, point, surfaceTolerance))
        return false;
    switch (grid->cellAt(point)) {
    case OccupancyGrid::Inside:
        return true;
    case OccupancyGrid::Outside:
        return false;
    case OccupancyGrid::Surface:
        break;
    }
    return containsByRays(point, 4.0f * grid->cellLength());
}

bool Mesh::containsByRays(const QVector3D& point, float probeReach) const
{
    bool inside = false;
    bool settled = false;
    for (const QVector3D& direction : probes)
        if ((settled = classifyAlong(point, direction, probeReach, inside)))
            break;
    // Every ray met an edge: sum the solid angles instead.
    if (!settled)
        inside = mesh.windingNumber(point) >= 0.5;
    // A point on the surface can look outside to a ray that only grazes
    // an edge or a corner through it.
    return inside || nearSurface(point);
}

const std::array<QVector3D, 8>& Mesh::probeDirections()
{
    return probes;
}

BoundingBox Mesh::boundingBox() const
{
    return box;
}

QVector3D Mesh::farthestPoint(const QVector3D& direction) const
{
    // The middle of the vertices that lie as far along as the farthest, to
    // within a millionth of the mesh's size: a flat bottom's centre, not
    // one of its corners.
    double farthest = -std::numeric_limits<double>::infinity();
    for (const QVector3D& v : mesh.vertices)
        farthest = std::max(farthest, double(QVector3D::dotProduct(v, direction)));
    const QVector3D size = box.max() - box.min();
    const double tolerance = 1e-6 * double(std::max({ size.x(), size.y(), size.z() })) * double(direction.length());
    double x = 0.0, y = 0.0, z = 0.0;
    int count = 0;
    for (const QVector3D& v : mesh.vertices)
        if (double(QVector3D::dotProduct(v, direction)) >= farthest - tolerance) {
            x += double(v.x());
            y += double(v.y());
            z += double(v.z());
            ++count;
        }
    return count > 0 ? QVector3D(float(x / count), float(y / count), float(z / count)) : QVector3D();
}

QVector3D Mesh::randomPoint() const
{
    double centre[3], half[3];
    for (int a = 0; a < 3; ++a) {
        centre[a] = 0.5 * (double(box.min()[a]) + double(box.max()[a]));
        half[a] = 0.5 * (double(box.max()[a]) - double(box.min()[a]));
    }
    // The mesh has volume, so some part of the box is inside and the loop
    // ends with probability 1.
    for (;;) {
        const float x = float(centre[0] + half[0] * unitRandom(std::rand()));
        const float y = float(centre[1] + half[1] * unitRandom(std::rand()));
        const float z = float(centre[2] + half[2] * unitRandom(std::rand()));
        const QVector3D p(x, y, z);
        if (contains(p))
            return p;
    }
}

MeshData Mesh::meshData() const
{
    MeshData data;
    data.vertices.reserve(int(3 * mesh.triangles.size()));
    data.normals.reserve(int(3 * mesh.triangles.size()));
    data.indices.reserve(int(3 * mesh.triangles.size()));
    for (size_t t = 0; t < mesh.triangles.size(); ++t) {
        if (normals[t].isNull())
            continue;
        for (unsigned int index : mesh.triangles[t]) {
            data.indices.append(unsigned(data.vertices.size()));
            data.vertices.append(mesh.vertices[index]);
            data.normals.append(normals[t]);
        }
    }
    return data;
}
