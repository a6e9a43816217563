#include "Geometry/OccupancyGrid.h"

#include <algorithm>
#include <cmath>

namespace {

// Marks cells not yet given a kind while a region is flooded.
const std::uint8_t unknown = 255;
const int kindShift = 6;
const std::uint8_t clearanceMask = 63;
// Segments the grid is asked about span a few cells: clearance beyond this
// is not worth the breadth-first pass.
const int farthestClearance = 15;

} // namespace

OccupancyGrid::OccupancyGrid(const TriangleMesh& mesh, const BoundingBox& box, int cellsAlongLongest, float margin,
                             const std::function<bool(const QVector3D&)>& contains)
{
    float longest = 0.0f;
    for (int a = 0; a < 3; ++a)
        longest = std::max(longest, box.max()[a] - box.min()[a]);
    cellSize = longest / float(std::max(cellsAlongLongest, 1));
    if (!(cellSize > 0.0f))
        cellSize = 1.0f;
    inverseCellSize = 1.0f / cellSize;
    // One cell of air on every side, so that the outside is one region
    // that touches the lattice's rim.
    for (int a = 0; a < 3; ++a) {
        size[a] = int(std::ceil((box.max()[a] - box.min()[a]) * inverseCellSize)) + 2;
        origin[a] = box.min()[a] - cellSize;
    }
    cells.assign(size_t(size[0]) * size_t(size[1]) * size_t(size[2]), unknown);
    markSurface(mesh, margin);
    fillRegions(contains);
    measureClearance();
}

void OccupancyGrid::markSurface(const TriangleMesh& mesh, float margin)
{
    const float half = 0.5f * cellSize + margin;
    struct Piece
    {
        QVector3D a, b, c;
    };
    std::vector<Piece> pieces;
    for (size_t t = 0; t < mesh.triangles.size(); ++t) {
        const TriangleMesh::Triangle& tri = mesh.triangles[t];
        const QVector3D& corner = mesh.vertices[tri[0]];
        // A cell meets the triangle's margin only if it meets the slab of
        // the triangle's plane: |n·(centre - a)| <= (|nx| + |ny| + |nz|) half.
        const QVector3D n = mesh.areaNormal(t);
        const float reach = (std::fabs(n.x()) + std::fabs(n.y()) + std::fabs(n.z())) * half * 1.0001f;

        // Halve long triangles at their longest side until each piece spans
        // about a cell, so that a long sliver marks the cells along it
        // rather than every cell of its box.
        pieces.assign(1, Piece{ corner, mesh.vertices[tri[1]], mesh.vertices[tri[2]] });
        while (!pieces.empty()) {
            const Piece piece = pieces.back();
            pieces.pop_back();
            const float ab = (piece.b - piece.a).lengthSquared();
            const float bc = (piece.c - piece.b).lengthSquared();
            const float ca = (piece.a - piece.c).lengthSquared();
            const float longest = std::max({ ab, bc, ca });
            if (longest > cellSize * cellSize) {
                if (longest == ab) {
                    const QVector3D m = 0.5f * (piece.a + piece.b);
                    pieces.push_back(Piece{ piece.a, m, piece.c });
                    pieces.push_back(Piece{ m, piece.b, piece.c });
                } else if (longest == bc) {
                    const QVector3D m = 0.5f * (piece.b + piece.c);
                    pieces.push_back(Piece{ piece.a, piece.b, m });
                    pieces.push_back(Piece{ piece.a, m, piece.c });
                } else {
                    const QVector3D m = 0.5f * (piece.c + piece.a);
                    pieces.push_back(Piece{ piece.a, piece.b, m });
                    pieces.push_back(Piece{ m, piece.b, piece.c });
                }
                continue;
            }
            int lower[3], upper[3];
            for (int k = 0; k < 3; ++k) {
                const float lo = std::min({ piece.a[k], piece.b[k], piece.c[k] }) - margin;
                const float hi = std::max({ piece.a[k], piece.b[k], piece.c[k] }) + margin;
                lower[k] = std::clamp(int(std::floor((lo - origin[k]) * inverseCellSize)), 0, size[k] - 1);
                upper[k] = std::clamp(int(std::floor((hi - origin[k]) * inverseCellSize)), 0, size[k] - 1);
            }
            for (int z = lower[2]; z <= upper[2]; ++z)
                for (int y = lower[1]; y <= upper[1]; ++y)
                    for (int x = lower[0]; x <= upper[0]; ++x) {
                        const QVector3D centre = origin + cellSize * QVector3D(x + 0.5f, y + 0.5f, z + 0.5f);
                        if (std::fabs(QVector3D::dotProduct(n, centre - corner)) <= reach)
                            cells[indexOf(x, y, z)] = Surface;
                    }
        }
    }
}

void OccupancyGrid::fillRegions(const std::function<bool(const QVector3D&)>& contains)
{
    // Neighbouring cells that the surface misses lie on the same side of
    // it: flood each region of them and ask once, at its first cell's
    // centre.
    std::vector<size_t> stack;
    for (int z = 0; z < size[2]; ++z)
        for (int y = 0; y < size[1]; ++y)
            for (int x = 0; x < size[0]; ++x) {
                const size_t seed = indexOf(x, y, z);
                if (cells[seed] != unknown)
                    continue;
                const QVector3D centre = origin + cellSize * QVector3D(x + 0.5f, y + 0.5f, z + 0.5f);
                const Cell kind = contains(centre) ? Inside : Outside;
                cells[seed] = kind;
                stack.assign(1, seed);
                while (!stack.empty()) {
                    const size_t i = stack.back();
                    stack.pop_back();
                    const int cx = int(i % size_t(size[0]));
                    const int cy = int((i / size_t(size[0])) % size_t(size[1]));
                    const int cz = int(i / (size_t(size[0]) * size_t(size[1])));
                    const int steps[6][3] = { { -1, 0, 0 }, { 1, 0, 0 }, { 0, -1, 0 },
                                              { 0, 1, 0 },  { 0, 0, -1 }, { 0, 0, 1 } };
                    for (const auto& s : steps) {
                        const int nx = cx + s[0], ny = cy + s[1], nz = cz + s[2];
                        if (nx < 0 || ny < 0 || nz < 0 || nx >= size[0] || ny >= size[1] || nz >= size[2])
                            continue;
                        const size_t j = indexOf(nx, ny, nz);
                        if (cells[j] == unknown) {
                            cells[j] = kind;
                            stack.push_back(j);
                        }
                    }
                }
            }
}

void OccupancyGrid::measureClearance()
{
    // Breadth first from the surface cells over all 26 neighbours, which
    // gives the Chebyshev distance. Beyond the lattice there is no surface.
    const int far = farthestClearance;
    std::vector<std::uint8_t> clearance(cells.size(), std::uint8_t(far));
    std::vector<size_t> front, next;
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i] == Surface) {
            clearance[i] = 0;
            front.push_back(i);
        }
    for (int distance = 1; distance < far && !front.empty(); ++distance) {
        next.clear();
        for (size_t i : front) {
            const int cx = int(i % size_t(size[0]));
            const int cy = int((i / size_t(size[0])) % size_t(size[1]));
            const int cz = int(i / (size_t(size[0]) * size_t(size[1])));
            for (int dz = -1; dz <= 1; ++dz)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = cx + dx, ny = cy + dy, nz = cz + dz;
                        if (nx < 0 || ny < 0 || nz < 0 || nx >= size[0] || ny >= size[1] || nz >= size[2])
                            continue;
                        const size_t j = indexOf(nx, ny, nz);
                        if (clearance[j] > distance) {
                            clearance[j] = std::uint8_t(distance);
                            next.push_back(j);
                        }
                    }
        }
        front.swap(next);
    }
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i] = std::uint8_t(cells[i] << kindShift) | clearance[i];
}

bool OccupancyGrid::segmentIsClear(const QVector3D& a, const QVector3D& b) const
{
    int index[3];
    float reach = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const float f = std::floor((a[k] - origin[k]) * inverseCellSize);
        if (!(f >= 0.0f && f < float(size[k])))
            return false;
        index[k] = int(f);
        reach = std::max(reach, std::fabs(b[k] - a[k]));
    }
    // The segment's cells lie within reach / cell + 1 steps of a's cell on
    // every axis, and a's cell may be off by one through rounding: none of
    // the cells that near may be a surface cell.
    const float steps = reach * inverseCellSize + 2.0f;
    return float(cells[indexOf(index[0], index[1], index[2])] & clearanceMask) > steps;
}

OccupancyGrid::Cell OccupancyGrid::cellAt(const QVector3D& point) const
{
    int index[3];
    for (int a = 0; a < 3; ++a) {
        const float f = std::floor((point[a] - origin[a]) * inverseCellSize);
        // Also false for NaN.
        if (!(f >= 0.0f && f < float(size[a])))
            return Outside;
        index[a] = int(f);
    }
    return Cell(cells[indexOf(index[0], index[1], index[2])] >> kindShift);
}

size_t OccupancyGrid::count(Cell kind) const
{
    return size_t(std::count_if(cells.begin(), cells.end(),
                                [kind](std::uint8_t c) { return Cell(c >> kindShift) == kind; }));
}
