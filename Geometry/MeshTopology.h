#ifndef LUMEQ_MESHTOPOLOGY_H
#define LUMEQ_MESHTOPOLOGY_H

#include "Geometry/TriangleMesh.h"

#include <vector>

// How the triangles of a mesh meet along their edges. A closed surface has
// every edge in exactly two triangles; two triangles sharing an edge are
// wound consistently when they run along it in opposite directions.
// Triangles must have three distinct vertex indices.
class MeshTopology
{
public:
    explicit MeshTopology(const TriangleMesh& mesh);

    int edgeCount() const { return edges; }
    // Edges in only one triangle: the rims of holes.
    int edgesWithOneTriangle() const { return single; }
    // Edges in three or more triangles: where sheets meet.
    int edgesWithMoreThanTwoTriangles() const { return crowded; }
    bool isClosed() const { return single == 0 && crowded == 0; }

    // Connected pieces, joined across edges of exactly two triangles: the
    // piece of each triangle, numbered from 0, and the number of pieces.
    const std::vector<unsigned int>& pieceOfTriangle() const { return piece; }
    unsigned int pieceCount() const { return pieces; }

    // Whether every piece can be wound consistently; false for a surface
    // that crosses itself like a Klein bottle.
    bool isOrientable() const { return orientable; }

    // Winds `mesh` (the mesh this was built from) consistently within each
    // piece, then faces each piece outwards: a piece inside an even number
    // of other pieces (a solid) gets positive volume, one inside an odd
    // number (a cavity) negative volume. Returns the number of triangles
    // turned around.
    size_t orientOutward(TriangleMesh& mesh) const;

    // The signed volume of each piece after orientOutward, about the mesh's
    // box centre.
    std::vector<double> pieceVolumes(const TriangleMesh& mesh) const;

private:
    // Across edge k (from corner k to corner k + 1) of a triangle: the
    // neighbour, or -1 when the edge is not shared by exactly two, and
    // whether the neighbour runs along the edge the same way.
    struct Across
    {
        int triangle = -1;
        bool sameDirection = false;
    };

    std::vector<std::array<Across, 3>> neighbours;
    // Relative to the mesh's winding: whether a triangle must turn around
    // for its piece to be consistent with the piece's first triangle.
    std::vector<char> turn;
    std::vector<unsigned int> piece;
    unsigned int pieces = 0;
    int edges = 0;
    int single = 0;
    int crowded = 0;
    bool orientable = true;
};

#endif
