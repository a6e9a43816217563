#ifndef LUMEQ_SURFACEPOLYGONIZER_H
#define LUMEQ_SURFACEPOLYGONIZER_H

#include "Geometry/BoundingBox.h"
#include "Geometry/NodeLattice.h"

#include <QVector>
#include <QVector3D>

#include <vector>

class ImplicitSurface;

// Samples an implicit surface on a regular grid over a fixed box and cuts
// every grid cell into six tetrahedra to polygonise the field's zero level:
// a triangle soup with per-vertex normals from the interpolated gradient.
// The output arrays are kept between passes and only ever grow, so a
// steady surface allocates nothing per frame. The node arrays are made on
// first use, so that a polygoniser that never samples (a fluid drawn only
// as particles) holds none.
class SurfacePolygonizer
{
public:
    // The cell counts must be at least 1.
    SurfacePolygonizer(const BoundingBox& bounds, unsigned cellsX, unsigned cellsY, unsigned cellsZ);

    // Samples the field at every node and rebuilds the triangle list.
    void extractSurface(const ImplicitSurface& surface);

    const NodeLattice& lattice() const { return nodes; }
    int nodeIndex(unsigned x, unsigned y, unsigned z) const { return nodes.nodeIndex(x, y, z); }
    QVector3D nodePosition(unsigned x, unsigned y, unsigned z) const { return nodes.nodePosition(x, y, z); }

    // The steps of a pass. Public so that single cells and tetrahedra can be
    // set up and polygonised on their own.
    void sampleField(const ImplicitSurface& surface);
    void polygonizeCell(unsigned i, unsigned j, unsigned k);
    void polygonizeTetrahedron(int V0, int V1, int V2, int V3);
    void emitCornerTriangle(int a, int b, int c, int d);
    void emitQuad(int a, int b, int c, int d);
    void appendTriangle(const QVector3D& position0, const QVector3D& position1, const QVector3D& position2,
                        const QVector3D& normal0, const QVector3D& normal1, const QVector3D& normal2);

    // QVector3D::normalize on each vector, bit for bit, several at a time.
    static void normalizeNormals(QVector3D* normals, int count);

    // Overwrites one node's sample, as sampleField would.
    void setNodeSample(int index, float value, const QVector3D& gradient);
    // Forgets the triangles of the last pass; the arrays keep their size.
    void clearTriangles() { vertexTotal = 0; }

    int vertexCount() const { return vertexTotal; }
    const QVector<QVector3D>& vertices() const { return vertexArray; }
    const QVector<QVector3D>& normals() const { return normalArray; }

    const QVector<float>& nodeValues() const
    {
        makeNodes();
        return values;
    }
    const QVector<QVector3D>& nodeGradients() const
    {
        makeNodes();
        return gradients;
    }
    const QVector<QVector3D>& nodePositions() const
    {
        makeNodes();
        return positions;
    }
    int nodeCount() const { return nodes.nodeCount(); }

    const BoundingBox& bounds() const { return nodes.bounds(); }
    unsigned cellCountX() const { return cellsX; }
    unsigned cellCountY() const { return cellsY; }
    unsigned cellCountZ() const { return cellsZ; }
    QVector3D cellSize() const { return nodes.cellSize(); }

private:
    // The node arrays, zero samples and the node positions, unless made.
    void makeNodes() const;
    // Every cell's triangles, in cell order, on all threads.
    void polygonizeAll();

    mutable QVector<float> values;
    mutable QVector<QVector3D> gradients;
    mutable QVector<QVector3D> positions;
    NodeLattice nodes;
    unsigned cellsX;
    unsigned cellsY;
    unsigned cellsZ;
    int vertexTotal;
    QVector<QVector3D> vertexArray;
    QVector<QVector3D> normalArray;
    // Per layer of cells (z), its vertex count, then its first vertex.
    std::vector<int> layerVertices;
};

#endif
