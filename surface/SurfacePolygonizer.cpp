#include "surface/SurfacePolygonizer.h"

#include "render/ShaderProgram.h"
#include "surface/ImplicitSurface.h"

#include <QtGlobal>

namespace {

// The output arrays grow by this many vertices (64 triangles) at a time.
const int growthStep = 192;

// Where the field, linear along the edge from a to b, crosses 0: the point
// and its unit normal (the gradient interpolated with the same weight).
// fa and fb have opposite signs or one of them is 0, never both, so the
// difference is never 0.
//   t = -fa / (fb - fa),  P = pa + t (pb - pa),  G = ga + t (gb - ga)
// Every step is rounded to single precision on its own.
struct CutPoint
{
    QVector3D position;
    QVector3D normal;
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
    cut.normal = QVector3D(g[a].x() + tdg.x(), g[a].y() + tdg.y(), g[a].z() + tdg.z());
    // A zero gradient stays zero: normalize() leaves a null vector alone.
    cut.normal.normalize();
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

// Writes the triangles of one tetrahedron at `vertex` and `normal`, as
// emitCornerTriangle and emitQuad append them; returns how many vertices.
int writeTetrahedron(int V0, int V1, int V2, int V3, const float* f, const QVector3D* p, const QVector3D* g,
                     QVector3D* vertex, QVector3D* normal)
{
    const CaseRule& rule = caseRules[apartCase(f, V0, V1, V2, V3)];
    const int v[4] = { V0, V1, V2, V3 };
    const int a = v[rule.order[0]], b = v[rule.order[1]], c = v[rule.order[2]], d = v[rule.order[3]];
    auto put = [&](int n, const CutPoint& cut) {
        vertex[n] = cut.position;
        normal[n] = cut.normal;
    };
    if (rule.vertices == 3) {
        put(0, cutEdge(a, b, f, p, g));
        put(1, cutEdge(a, c, f, p, g));
        put(2, cutEdge(a, d, f, p, g));
    } else if (rule.vertices == 6) {
        const CutPoint ac = cutEdge(a, c, f, p, g);
        const CutPoint ad = cutEdge(a, d, f, p, g);
        const CutPoint bc = cutEdge(b, c, f, p, g);
        const CutPoint bd = cutEdge(b, d, f, p, g);
        put(0, ad);
        put(1, bd);
        put(2, bc);
        put(3, ad);
        put(4, bc);
        put(5, ac);
    }
    return rule.vertices;
}

} // namespace

SurfacePolygonizer::SurfacePolygonizer(const BoundingBox& bounds, unsigned cellsX, unsigned cellsY,
                                       unsigned cellsZ)
    : box(bounds),
      cellsX(cellsX),
      cellsY(cellsY),
      cellsZ(cellsZ),
      cellSizeX(0.0f),
      cellSizeY(0.0f),
      cellSizeZ(0.0f),
      vertexTotal(0)
{
    // The cell sizes divide by the counts; a caller passing 0 is a bug.
    if (cellsX == 0 || cellsY == 0 || cellsZ == 0)
        qFatal("SurfacePolygonizer: every cell count must be at least 1");

    cellSizeX = (box.max().x() - box.min().x()) / float(cellsX);
    cellSizeY = (box.max().y() - box.min().y()) / float(cellsY);
    cellSizeZ = (box.max().z() - box.min().z()) / float(cellsZ);

    const int nodes = int((cellsX + 1) * (cellsY + 1) * (cellsZ + 1));
    layerVertices.assign(cellsZ + 1, 0);
    values.fill(0.0f, nodes);
    gradients.fill(QVector3D(), nodes);
    positions.fill(QVector3D(), nodes);
    computeNodePositions();
}

QVector3D SurfacePolygonizer::nodePosition(unsigned x, unsigned y, unsigned z) const
{
    // Each product is rounded to a float before the corner is added.
    const float dx = float(x) * cellSizeX;
    const float dy = float(y) * cellSizeY;
    const float dz = float(z) * cellSizeZ;
    return QVector3D(box.min().x() + dx, box.min().y() + dy, box.min().z() + dz);
}

void SurfacePolygonizer::computeNodePositions()
{
    QVector3D* out = positions.data();
    int n = 0;
    for (unsigned z = 0; z <= cellsZ; ++z)
        for (unsigned y = 0; y <= cellsY; ++y)
            for (unsigned x = 0; x <= cellsX; ++x)
                out[n++] = nodePosition(x, y, z);
}

void SurfacePolygonizer::drawSurface(const QMatrix4x4& modelMatrix, ShaderProgram* program,
                                     const ImplicitSurface& surface)
{
    extractSurface(surface);
    renderTriangles(modelMatrix, program);
}

void SurfacePolygonizer::extractSurface(const ImplicitSurface& surface)
{
    sampleField(surface);
    polygonizeAll();
}

void SurfacePolygonizer::polygonizeAll()
{
    // The triangles come out in cell order, layer of cells after layer, as
    // polygonizeCell would append them one cell after the other. The layers
    // are counted first, on all threads; then each layer writes its
    // triangles at its own offset, so the threads never meet.
    const int X = int(cellsX) + 1;
    const int XY = X * (int(cellsY) + 1);
    const int layers = int(cellsZ);
    const float* f = values.constData();
    int* layerCount = layerVertices.data();

#pragma omp parallel for schedule(guided, 1)
    for (int k = 0; k < layers; ++k) {
        int count = 0;
        for (unsigned j = 0; j < cellsY; ++j)
            for (unsigned i = 0; i < cellsX; ++i) {
                const CellCorners c = cellCorners(nodeIndex(i, j, unsigned(k)), X, XY);
                if (!cellCrossed(f, c))
                    continue;
                for (const auto& edge : c.ring)
                    count += caseRules[apartCase(f, c.node000, edge[0], edge[1], c.node111)].vertices;
            }
        layerCount[k] = count;
    }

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
    for (int k = 0; k < layers; ++k) {
        int at = layerCount[k];
        for (unsigned j = 0; j < cellsY; ++j)
            for (unsigned i = 0; i < cellsX; ++i) {
                const CellCorners c = cellCorners(nodeIndex(i, j, unsigned(k)), X, XY);
                if (!cellCrossed(f, c))
                    continue;
                for (const auto& edge : c.ring)
                    at += writeTetrahedron(c.node000, edge[0], edge[1], c.node111, f, p, g, vertices + at,
                                           normals + at);
            }
    }
}

void SurfacePolygonizer::sampleField(const ImplicitSurface& surface)
{
    // Raw pointers taken here, on one thread: the containers must not detach
    // (copy on write) while the workers write into them.
    const QVector3D* point = positions.constData();
    float* value = values.data();
    QVector3D* gradient = gradients.data();
    if (surface.sampleGrid(*this, value, gradient))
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

void SurfacePolygonizer::renderTriangles(const QMatrix4x4& modelMatrix, ShaderProgram* program)
{
    program->setModelMatrix(modelMatrix);
    program->enableVertexArray();
    program->enableNormalArray();
    program->setVertexArray(vertexArray.constData());
    program->setNormalArray(normalArray.constData());
    glDrawArrays(GL_TRIANGLES, 0, vertexTotal);
    program->disableVertexArray();
    program->disableNormalArray();
}

void SurfacePolygonizer::polygonizeCell(unsigned i, unsigned j, unsigned k)
{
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
    const CaseRule& rule = caseRules[apartCase(values.constData(), V0, V1, V2, V3)];
    const int v[4] = { V0, V1, V2, V3 };
    const int a = v[rule.order[0]], b = v[rule.order[1]], c = v[rule.order[2]], d = v[rule.order[3]];
    if (rule.vertices == 3)
        emitCornerTriangle(a, b, c, d);
    else if (rule.vertices == 6)
        emitQuad(a, b, c, d);
}

void SurfacePolygonizer::emitCornerTriangle(int a, int b, int c, int d)
{
    const float* f = values.constData();
    const QVector3D* p = positions.constData();
    const QVector3D* g = gradients.constData();
    const CutPoint ab = cutEdge(a, b, f, p, g);
    const CutPoint ac = cutEdge(a, c, f, p, g);
    const CutPoint ad = cutEdge(a, d, f, p, g);
    appendTriangle(ab.position, ac.position, ad.position, ab.normal, ac.normal, ad.normal);
}

void SurfacePolygonizer::emitQuad(int a, int b, int c, int d)
{
    const float* f = values.constData();
    const QVector3D* p = positions.constData();
    const QVector3D* g = gradients.constData();
    const CutPoint ac = cutEdge(a, c, f, p, g);
    const CutPoint ad = cutEdge(a, d, f, p, g);
    const CutPoint bc = cutEdge(b, c, f, p, g);
    const CutPoint bd = cutEdge(b, d, f, p, g);
    // The rim runs ac, ad, bd, bc; split along the diagonal ad-bc.
    appendTriangle(ad.position, bd.position, bc.position, ad.normal, bd.normal, bc.normal);
    appendTriangle(ad.position, bc.position, ac.position, ad.normal, bc.normal, ac.normal);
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
    values[index] = value;
    gradients[index] = gradient;
}
