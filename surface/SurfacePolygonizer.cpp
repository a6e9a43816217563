#include "surface/SurfacePolygonizer.h"

#include "Geometry/ImplicitSurface.h"

#include <QtGlobal>

#include <algorithm>

namespace {

// The output arrays grow by this many vertices (64 triangles) at a time.
const int growthStep = 192;

// Where the field, linear along the edge from a to b, crosses 0: the point
// and the gradient interpolated with the same weight (normalised later, in
// bulk). fa and fb have opposite signs or one of them is 0, never both, so
// the difference is never 0.
//   t = -fa / (fb - fa),  P = pa + t (pb - pa),  G = ga + t (gb - ga)
// Every step is rounded to single precision on its own.
struct CutPoint
{
    QVector3D position;
    QVector3D gradient;
};

inline CutPoint cutEdge(int a, int b, const float* f, const QVector3D* p, const QVector3D* g)
{
    const float difference = f[b] - f[a];
    const float t = -f[a] / difference;
    const QVector3D dp = p[b] - p[a];
    const QVector3D dg = g[b] - g[a];
    const QVector3D tdp(t * dp.x(), t * dp.y(), t * dp.z());
    const QVector3D tdg(t * dg.x(), t * dg.y(), t * dg.z());
    CutPoint cut;
    cut.position = QVector3D(p[a].x() + tdp.x(), p[a].y() + tdp.y(), p[a].z() + tdp.z());
    cut.gradient = QVector3D(g[a].x() + tdg.x(), g[a].y() + tdg.y(), g[a].z() + tdg.z());
    return cut;
}

// Which corners of tetrahedron (V0, V1, V2, V3) lie strictly across 0 from
// V0: 4 for V1, 2 for V2, 1 for V3. A value of 0 is never across, and
// f0 = 0 leaves every corner at home.
inline int apartCase(const float* f, int V0, int V1, int V2, int V3)
{
    const float f0 = f[V0];
    if (f0 > 0.0f)
        return (f[V1] < 0.0f ? 4 : 0) | (f[V2] < 0.0f ? 2 : 0) | (f[V3] < 0.0f ? 1 : 0);
    if (f0 < 0.0f)
        return (f[V1] > 0.0f ? 4 : 0) | (f[V2] > 0.0f ? 2 : 0) | (f[V3] > 0.0f ? 1 : 0);
    return 0;
}

// What each case emits from tetrahedron (V0, V1, V2, V3): nothing, a corner
// triangle (3 vertices) or a quad as two triangles (6), cut from the corners
// in `order` (indices into V0..V3).
struct CaseRule
{
    int vertices;
    int order[4];
};

const CaseRule caseRules[8] = {
    { 0, { 0, 1, 2, 3 } }, // nothing apart
    { 3, { 3, 2, 1, 0 } }, // V3
    { 3, { 2, 0, 1, 3 } }, // V2
    { 6, { 0, 1, 2, 3 } }, // V2 and V3
    { 3, { 1, 2, 0, 3 } }, // V1
    { 6, { 0, 2, 3, 1 } }, // V1 and V3
    { 6, { 0, 3, 1, 2 } }, // V1 and V2
    { 3, { 0, 1, 2, 3 } }, // all three
};

// The corner indices of a cell: node000, then its six tetrahedra as
// (V1, V2) pairs around the diagonal node000-node111.
struct CellCorners
{
    int node000, node111;
    int ring[6][2];
};

inline CellCorners cellCorners(int node000, int X, int XY)
{
    const int node100 = node000 + 1;
    const int node010 = node000 + X;
    const int node110 = node010 + 1;
    const int node001 = node000 + XY;
    const int node101 = node001 + 1;
    const int node011 = node001 + X;
    const int node111 = node011 + 1;
    return CellCorners { node000, node111,
                         { { node010, node110 }, { node110, node100 }, { node011, node010 },
                           { node001, node011 }, { node101, node001 }, { node100, node101 } } };
}

// Whether any corner of the cell lies strictly across 0 from node000:
// otherwise none of its tetrahedra emits anything.
inline bool cellCrossed(const float* f, const CellCorners& c)
{
    const float f0 = f[c.node000];
    const int others[7] = { c.ring[0][0], c.ring[0][1], c.ring[1][1], c.ring[3][0], c.ring[4][0], c.ring[2][0],
                            c.node111 };
    if (f0 > 0.0f) {
        for (const int n : others)
            if (f[n] < 0.0f)
                return true;
    } else if (f0 < 0.0f) {
        for (const int n : others)
            if (f[n] > 0.0f)
                return true;
    }
    return false;
}

// The triangle writers are inlined into the cloned layer walks below, so
// that each clone has its own copy built for its processor.

// The triangle of emitCornerTriangle(a, b, c, d) at `vertex` and `normal`,
// the normals not yet normalised.
inline __attribute__((always_inline)) void writeCornerTriangle(int a, int b, int c, int d, const float* f,
                                                               const QVector3D* p, const QVector3D* g,
                                                               QVector3D* vertex, QVector3D* normal)
{
    const int to[3] = { b, c, d };
    for (int n = 0; n < 3; ++n) {
        const CutPoint cut = cutEdge(a, to[n], f, p, g);
        vertex[n] = cut.position;
        normal[n] = cut.gradient;
    }
}

// The two triangles of emitQuad(a, b, c, d), likewise. The rim runs ac, ad,
// bd, bc; split along the diagonal ad-bc.
inline __attribute__((always_inline)) void writeQuad(int a, int b, int c, int d, const float* f, const QVector3D* p,
                                                     const QVector3D* g, QVector3D* vertex, QVector3D* normal)
{
    const CutPoint ac = cutEdge(a, c, f, p, g);
    const CutPoint ad = cutEdge(a, d, f, p, g);
    const CutPoint bc = cutEdge(b, c, f, p, g);
    const CutPoint bd = cutEdge(b, d, f, p, g);
    const CutPoint* order[6] = { &ad, &bd, &bc, &ad, &bc, &ac };
    for (int n = 0; n < 6; ++n) {
        vertex[n] = order[n]->position;
        normal[n] = order[n]->gradient;
    }
}

// Writes the triangles of one tetrahedron at `vertex` and `normal`, as
// polygonizeTetrahedron appends them but for the normalisation of the
// normals; returns how many vertices.
inline __attribute__((always_inline)) int writeTetrahedron(int V0, int V1, int V2, int V3, const float* f,
                                                           const QVector3D* p, const QVector3D* g, QVector3D* vertex,
                                                           QVector3D* normal)
{
    const CaseRule& rule = caseRules[apartCase(f, V0, V1, V2, V3)];
    const int v[4] = { V0, V1, V2, V3 };
    const int a = v[rule.order[0]], b = v[rule.order[1]], c = v[rule.order[2]], d = v[rule.order[3]];
    if (rule.vertices == 3)
        writeCornerTriangle(a, b, c, d, f, p, g, vertex, normal);
    else if (rule.vertices == 6)
        writeQuad(a, b, c, d, f, p, g, vertex, normal);
    return rule.vertices;
}

// Whether every node of the four node rows around a row of cells (cells j,
// k with i from 0 up) lies strictly on one side of 0: then none of those
// cells is crossed. Counted without a branch per node so that the loop
// runs eight nodes at a time. A zero or NaN is on neither side.
inline bool cellRowUncrossed(const float* f, int node0, int X, int XY)
{
    const float* rows[4] = { f + node0, f + node0 + X, f + node0 + XY, f + node0 + XY + X };
    int above = 0;
    int below = 0;
    for (const float* row : rows)
        for (int n = 0; n < X; ++n) {
            above += row[n] > 0.0f;
            below += row[n] < 0.0f;
        }
    return above == 4 * X || below == 4 * X;
}

typedef double Doubles4 __attribute__((vector_size(32)));
typedef long long Longs4 __attribute__((vector_size(32)));

// QVector3D::normalize four vectors at a time, in the same double-precision
// steps: the squared length from the doubles of the components, nothing
// done when it lies within 1e-12 of 1 or of 0, otherwise each component
// divided by the square root and rounded back to a float. Division and
// square root round each lane as the scalar instructions do.
inline __attribute__((always_inline)) void normalizeFour(QVector3D* v)
{
    Doubles4 x, y, z;
    for (int lane = 0; lane < 4; ++lane) {
        x[lane] = double(v[lane].x());
        y[lane] = double(v[lane].y());
        z[lane] = double(v[lane].z());
    }
    const Doubles4 length2 = x * x + y * y + z * z;
    const Doubles4 offUnit = length2 - 1.0;
    const Longs4 keep = ((offUnit <= 1e-12) & (-offUnit <= 1e-12)) | ((length2 <= 1e-12) & (-length2 <= 1e-12));
    Doubles4 length;
    for (int lane = 0; lane < 4; ++lane)
        length[lane] = __builtin_sqrt(length2[lane]);
    const Doubles4 nx = x / length;
    const Doubles4 ny = y / length;
    const Doubles4 nz = z / length;
    for (int lane = 0; lane < 4; ++lane)
        if (!keep[lane])
            v[lane] = QVector3D(float(nx[lane]), float(ny[lane]), float(nz[lane]));
}

// Calls visit(c) for every cell of layer k (cells with that z) that the
// surface crosses, in cell order; rows of cells on one side of it are
// skipped whole. Inlined, so that each clone of its callers walks with its
// own instructions.
template <typename Visit>
__attribute__((always_inline)) inline void forEachCrossedCell(const SurfacePolygonizer& grid, const float* f, int k, Visit visit)
{
    const int X = int(grid.cellCountX()) + 1;
    const int XY = X * (int(grid.cellCountY()) + 1);
    for (unsigned j = 0; j < grid.cellCountY(); ++j) {
        if (cellRowUncrossed(f, grid.nodeIndex(0, j, unsigned(k)), X, XY))
            continue;
        for (unsigned i = 0; i < grid.cellCountX(); ++i) {
            const CellCorners c = cellCorners(grid.nodeIndex(i, j, unsigned(k)), X, XY);
            if (cellCrossed(f, c))
                visit(c);
        }
    }
}

// The vertices that the crossed cells of layer k emit.
__attribute__((target_clones("avx2", "default"))) int countLayer(const SurfacePolygonizer& grid, const float* f, int k)
{
    int count = 0;
    forEachCrossedCell(grid, f, k, [&](const CellCorners& c) {
        for (const auto& edge : c.ring)
            count += caseRules[apartCase(f, c.node000, edge[0], edge[1], c.node111)].vertices;
    });
    return count;
}

// Writes the triangles of layer k at `vertex` and `normal`, in cell order,
// then normalises the layer's normals.
__attribute__((target_clones("avx2", "default"))) void writeLayer(const SurfacePolygonizer& grid, const float* f,
                                                                  const QVector3D* p, const QVector3D* g, int k,
                                                                  QVector3D* vertex, QVector3D* normal)
{
    int at = 0;
    forEachCrossedCell(grid, f, k, [&](const CellCorners& c) {
        for (const auto& edge : c.ring)
            at += writeTetrahedron(c.node000, edge[0], edge[1], c.node111, f, p, g, vertex + at, normal + at);
    });
    SurfacePolygonizer::normalizeNormals(normal, at);
}

} // namespace

SurfacePolygonizer::SurfacePolygonizer(const BoundingBox& bounds, unsigned cellsX, unsigned cellsY,
                                       unsigned cellsZ)
    : nodes(bounds, cellsX, cellsY, cellsZ),
      cellsX(cellsX),
      cellsY(cellsY),
      cellsZ(cellsZ),
      vertexTotal(0)
{
    layerVertices.assign(cellsZ + 1, 0);
}

void SurfacePolygonizer::makeNodes() const
{
    if (!positions.isEmpty())
        return;
    const int nodes = nodeCount();
    values.fill(0.0f, nodes);
    gradients.fill(QVector3D(), nodes);
    positions.fill(QVector3D(), nodes);
    QVector3D* out = positions.data();
    int n = 0;
    for (unsigned z = 0; z <= cellsZ; ++z)
        for (unsigned y = 0; y <= cellsY; ++y)
            for (unsigned x = 0; x <= cellsX; ++x)
                out[n++] = nodePosition(x, y, z);
}

void SurfacePolygonizer::extractSurface(const ImplicitSurface& surface)
{
    sampleField(surface);
    polygonizeAll();
}

void SurfacePolygonizer::polygonizeAll()
{
    makeNodes();
    // The triangles come out in cell order, layer of cells after layer, as
    // polygonizeCell would append them one cell after the other. The layers
    // are counted first, on all threads; then each layer writes its
    // triangles at its own offset, so the threads never meet. Rows of cells
    // whose node values all lie on one side are skipped whole.
    const int layers = int(cellsZ);
    const float* f = values.constData();
    int* layerCount = layerVertices.data();

#pragma omp parallel for schedule(guided, 1)
    for (int k = 0; k < layers; ++k)
        layerCount[k] = countLayer(*this, f, k);

    // Layer k starts where the layers before it end.
    int total = 0;
    for (int k = 0; k < layers; ++k) {
        const int count = layerCount[k];
        layerCount[k] = total;
        total += count;
    }
    layerCount[layers] = total;

    // The arrays grow as appendTriangle grows them: to the next multiple of
    // the growth step, never shrinking.
    if (total > vertexArray.size()) {
        const int size = (total + growthStep - 1) / growthStep * growthStep;
        vertexArray.resize(size);
        normalArray.resize(size);
    }
    vertexTotal = total;
    // Pointers taken here, on one thread: the arrays must not detach while
    // the workers write into them.
    QVector3D* vertices = vertexArray.data();
    QVector3D* normals = normalArray.data();
    const QVector3D* p = positions.constData();
    const QVector3D* g = gradients.constData();

#pragma omp parallel for schedule(guided, 1)
    for (int k = 0; k < layers; ++k)
        writeLayer(*this, f, p, g, k, vertices + layerCount[k], normals + layerCount[k]);
}

__attribute__((target_clones("avx2", "default"))) void SurfacePolygonizer::normalizeNormals(QVector3D* normals,
                                                                                          int count)
{
    int n = 0;
    for (; n + 4 <= count; n += 4)
        normalizeFour(normals + n);
    // The last few through the same four-wide step.
    if (n < count) {
        QVector3D rest[4];
        std::copy(normals + n, normals + count, rest);
        normalizeFour(rest);
        std::copy(rest, rest + (count - n), normals + n);
    }
}

void SurfacePolygonizer::sampleField(const ImplicitSurface& surface)
{
    makeNodes();
    // Raw pointers taken here, on one thread: the containers must not detach
    // (copy on write) while the workers write into them.
    const QVector3D* point = positions.constData();
    float* value = values.data();
    QVector3D* gradient = gradients.data();
    if (surface.sampleGrid(nodes, value, gradient))
        return;
    const int planes = int(cellsZ) + 1;
    const int rowLength = int(cellsX) + 1;

    // Each plane, and so each node, belongs to one thread; the region's
    // closing barrier is the only synchronisation needed.
#pragma omp parallel
    {
#pragma omp for schedule(guided, 1) nowait
        for (int z = 0; z < planes; ++z) {
            for (unsigned y = 0; y <= cellsY; ++y) {
                const int row = nodeIndex(0, y, unsigned(z));
                for (int n = row; n < row + rowLength; ++n)
                    surface.evaluate(point[n], value[n], gradient[n]);
            }
        }
    }
}

void SurfacePolygonizer::polygonizeCell(unsigned i, unsigned j, unsigned k)
{
    makeNodes();
    const int X = int(cellsX) + 1;
    const CellCorners c = cellCorners(nodeIndex(i, j, k), X, X * (int(cellsY) + 1));
    // Every tetrahedron is classified against node000, so a cell none of
    // whose corners lies strictly across 0 from it emits nothing. Most cells
    // are like that; skip them on the eight values alone.
    if (!cellCrossed(values.constData(), c))
        return;
    // Six tetrahedra around the main diagonal node000-node111, walking the
    // ring of the other six corners; neighbouring cells meet face to face.
    for (const auto& edge : c.ring)
        polygonizeTetrahedron(c.node000, edge[0], edge[1], c.node111);
}

void SurfacePolygonizer::polygonizeTetrahedron(int V0, int V1, int V2, int V3)
{
    makeNodes();
    QVector3D vertex[6];
    QVector3D normal[6];
    const int count = writeTetrahedron(V0, V1, V2, V3, values.constData(), positions.constData(),
                                       gradients.constData(), vertex, normal);
    normalizeNormals(normal, count);
    for (int n = 0; n < count; n += 3)
        appendTriangle(vertex[n], vertex[n + 1], vertex[n + 2], normal[n], normal[n + 1], normal[n + 2]);
}

void SurfacePolygonizer::emitCornerTriangle(int a, int b, int c, int d)
{
    makeNodes();
    QVector3D vertex[3];
    QVector3D normal[3];
    writeCornerTriangle(a, b, c, d, values.constData(), positions.constData(), gradients.constData(), vertex, normal);
    normalizeNormals(normal, 3);
    appendTriangle(vertex[0], vertex[1], vertex[2], normal[0], normal[1], normal[2]);
}

void SurfacePolygonizer::emitQuad(int a, int b, int c, int d)
{
    makeNodes();
    QVector3D vertex[6];
    QVector3D normal[6];
    writeQuad(a, b, c, d, values.constData(), positions.constData(), gradients.constData(), vertex, normal);
    normalizeNormals(normal, 6);
    appendTriangle(vertex[0], vertex[1], vertex[2], normal[0], normal[1], normal[2]);
    appendTriangle(vertex[3], vertex[4], vertex[5], normal[3], normal[4], normal[5]);
}

void SurfacePolygonizer::appendTriangle(const QVector3D& position0, const QVector3D& position1,
                                        const QVector3D& position2, const QVector3D& normal0,
                                        const QVector3D& normal1, const QVector3D& normal2)
{
    // Grow both arrays together; vertexTotal stays a multiple of 3 and the
    // step is one too, so there is always room for the whole triangle.
    if (vertexTotal >= vertexArray.size()) {
        vertexArray.resize(vertexArray.size() + growthStep);
        normalArray.resize(normalArray.size() + growthStep);
    }
    QVector3D* vertex = vertexArray.data() + vertexTotal;
    QVector3D* normal = normalArray.data() + vertexTotal;
    vertex[0] = position0;
    vertex[1] = position1;
    vertex[2] = position2;
    normal[0] = normal0;
    normal[1] = normal1;
    normal[2] = normal2;
    vertexTotal += 3;
}

void SurfacePolygonizer::setNodeSample(int index, float value, const QVector3D& gradient)
{
    makeNodes();
    values[index] = value;
    gradients[index] = gradient;
}
