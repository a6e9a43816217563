/*
 * Works out how the triangles of a mesh hang together across shared edges and uses that to face
 * them outwards. The constructor pairs triangles by sorting their edges, then walks from neighbour
 * to neighbour to number the connected pieces and note which triangles must turn to agree with
 * their piece's first one. The other methods only read these results, so they need a mesh with the
 * same triangles in the same order. Orientation takes two stages: agreement within a piece, then a
 * choice of side for the whole piece by how deeply it is nested.
 */
#include "Geometry/MeshTopology.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// One directed edge of a triangle, keyed by its unordered vertex pair.
struct EdgeUse
{
    std::uint64_t key;
    unsigned int triangle;
    unsigned char corner;   // the edge runs from this corner to the next
    bool forward;           // from the lower vertex index to the higher

    // Ties go by triangle number, so the pairing does not hang on how the sort treats equal keys.
    bool operator<(const EdgeUse& other) const
    {
        return key < other.key || (key == other.key && triangle < other.triangle);
    }
};

// The bounds are inclusive. This cheap test spares a winding number for pieces that cannot hold
// the point.
bool insideBox(const BoundingBox& box, const QVector3D& p)
{
    for (int a = 0; a < 3; ++a)
        if (p[a] < box.min()[a] || p[a] > box.max()[a])
            return false;
    return true;
}

} // namespace

MeshTopology::MeshTopology(const TriangleMesh& mesh)
{
    const size_t count = mesh.triangles.size();
    neighbours.assign(count, {});

    // Gather the directed edges and sort them, so that the uses of one
    // edge lie side by side.
    std::vector<EdgeUse> uses;
    uses.reserve(3 * count);
    for (size_t t = 0; t < count; ++t)
        for (unsigned char k = 0; k < 3; ++k) {
            const unsigned int a = mesh.triangles[t][k];
            const unsigned int b = mesh.triangles[t][(k + 1) % 3];
            const unsigned int lo = std::min(a, b), hi = std::max(a, b);
            // The lower index fills the high half of the key, so 7 to 3 and 3 to 7 share a key and
            // differ in `forward`.
            uses.push_back(EdgeUse{ (std::uint64_t(lo) << 32) | hi, unsigned(t), k, a < b });
        }
    std::sort(uses.begin(), uses.end());

    for (size_t first = 0; first < uses.size();) {
        size_t last = first + 1;
        while (last < uses.size() && uses[last].key == uses[first].key)
            ++last;
        ++edges;
        const size_t n = last - first;
        if (n == 1) {
            ++single;
        } else if (n > 2) {
            ++crowded;
        } else {
            // Triangles that agree run along their common edge in opposite ways. (0,1,2) and
            // (1,0,3) agree; (0,1,2) and (0,1,3) both run from 0 to 1, so one must turn.
            const EdgeUse& u = uses[first];
            const EdgeUse& v = uses[first + 1];
            const bool same = u.forward == v.forward;
            neighbours[u.triangle][u.corner] = Across{ int(v.triangle), same };
            neighbours[v.triangle][v.corner] = Across{ int(u.triangle), same };
        }
        first = last;
    }

    // Walk each piece breadth-first from its lowest triangle. A neighbour
    // that runs along the shared edge the same way must turn relative to
    // the triangle it was reached from.
    const unsigned int unvisited = ~0u;
    piece.assign(count, unvisited);
    // Relative to the piece's seed, which stays as it is: 1 means the triangle must be reversed.
    turn.assign(count, 0);
    std::vector<unsigned int> queue;
    queue.reserve(count);
    for (size_t seed = 0; seed < count; ++seed) {
        if (piece[seed] != unvisited)
            continue;
        const unsigned int id = pieces++;
        queue.clear();
        queue.push_back(unsigned(seed));
        piece[seed] = id;
        // The queue grows during the loop, so it is walked by index. A triangle enters once, when
        // it gets its piece number.
        for (size_t head = 0; head < queue.size(); ++head) {
            const unsigned int t = queue[head];
            for (const Across& across : neighbours[t]) {
                if (across.triangle < 0)
                    continue;
                const unsigned int n = unsigned(across.triangle);
                // Two reversals cancel: a neighbour running the same way as a triangle that itself
                // turns can stay as it is.
                const char wanted = char(turn[t] ^ (across.sameDirection ? 1 : 0));
                if (piece[n] == unvisited) {
                    piece[n] = id;
                    turn[n] = wanted;
                    queue.push_back(n);
                } else if (turn[n] != wanted) {
                    // Two routes ask for opposite turns, as on a Klein bottle. The walk still goes
                    // on, so that every triangle gets a piece number.
                    orientable = false;
                }
            }
        }
    }
}

size_t MeshTopology::orientOutward(TriangleMesh& mesh) const
{
    const size_t count = mesh.triangles.size();
    // A copy, because the second stage changes it while the stored turns must keep describing the
    // original mesh.
    std::vector<char> turned(turn.begin(), turn.end());
    std::vector<std::vector<unsigned int>> members(pieces);
    for (size_t t = 0; t < count; ++t)
        members[piece[t]].push_back(unsigned(t));

    // Consistent windings first: the nesting test below needs each piece's
    // winding number to be +-1 inside it.
    TriangleMesh consistent = mesh;
    for (size_t t = 0; t < count; ++t)
        if (turned[t])
            std::swap(consistent.triangles[t][1], consistent.triangles[t][2]);

    const BoundingBox whole = consistent.boundingBox();
    // A closed piece has the same volume about any point; a nearby one keeps rounding small when
    // the mesh lies far from the origin.
    const QVector3D centre = 0.5f * (whole.min() + whole.max());
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<QVector3D> lower(pieces, QVector3D(inf, inf, inf));
    std::vector<QVector3D> upper(pieces, QVector3D(-inf, -inf, -inf));
    for (size_t t = 0; t < count; ++t)
        for (unsigned int index : consistent.triangles[t])
            for (int a = 0; a < 3; ++a) {
                const float x = consistent.vertices[index][a];
                lower[piece[t]][a] = std::min(lower[piece[t]][a], x);
                upper[piece[t]][a] = std::max(upper[piece[t]][a], x);
            }
    std::vector<BoundingBox> boxes;
    boxes.reserve(pieces);
    for (unsigned int p = 0; p < pieces; ++p)
        boxes.emplace_back(lower[p], upper[p]);

    for (unsigned int p = 0; p < pieces; ++p) {
        const double volume = consistent.signedVolume(members[p], centre);
        // Without a sign there is no side to choose, so the piece just keeps its consistent
        // winding.
        if (volume == 0.0)
            continue;
        // Nesting depth: how many other pieces hold a point of this one.
        // The centroid of its largest triangle stays clear of pieces that
        // merely touch it at a vertex.
        size_t largest = members[p].front();
        // Starts below zero so that even a triangle without area can be picked. Squared lengths
        // rank the same as areas.
        float largestArea = -1.0f;
        for (unsigned int t : members[p]) {
            const float area = consistent.areaNormal(t).lengthSquared();
            if (area > largestArea) {
                largestArea = area;
                largest = t;
            }
        }
        const TriangleMesh::Triangle& tri = consistent.triangles[largest];
        const QVector3D probe =
            (consistent.vertices[tri[0]] + consistent.vertices[tri[1]] + consistent.vertices[tri[2]]) / 3.0f;
        int depth = 0;
        // The winding number is near 0 outside a closed piece and near 1 or -1 inside, so 0.5
        // separates them; its sign is dropped because piece q may still face inwards.
        for (unsigned int q = 0; q < pieces; ++q)
            if (q != p && insideBox(boxes[q], probe)
                && std::fabs(consistent.windingNumber(probe, members[q])) > 0.5)
                ++depth;
        // For a hollow ball with a core, the outer shell has depth 0 and faces out, the cavity
        // wall has depth 1 and is negative, and the core has depth 2 and is positive again.
        const bool wantPositive = depth % 2 == 0;
        // Toggling cancels an earlier turn where there was one. `consistent` is left alone, so the
        // order of the pieces does not matter.
        if ((volume > 0.0) != wantPositive)
            for (unsigned int t : members[p])
                turned[t] ^= 1;
    }

    size_t flipped = 0;
    // Swapping the last two corners reverses the winding. The count covers the triangles that end
    // up changed, not those turned twice.
    for (size_t t = 0; t < count; ++t)
        if (turned[t]) {
            std::swap(mesh.triangles[t][1], mesh.triangles[t][2]);
            ++flipped;
        }
    return flipped;
}

// Volumes come in order of piece number and are signed by the mesh's current windings, so after
// orientOutward() a cavity gives a negative one.
std::vector<double> MeshTopology::pieceVolumes(const TriangleMesh& mesh) const
{
    std::vector<std::vector<unsigned int>> members(pieces);
    for (size_t t = 0; t < mesh.triangles.size(); ++t)
        members[piece[t]].push_back(unsigned(t));
    const BoundingBox whole = mesh.boundingBox();
    const QVector3D centre = 0.5f * (whole.min() + whole.max());
    std::vector<double> volumes;
    for (unsigned int p = 0; p < pieces; ++p)
        volumes.push_back(mesh.signedVolume(members[p], centre));
    return volumes;
}
