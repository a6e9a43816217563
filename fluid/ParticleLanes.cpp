#include "fluid/ParticleLanes.h"

#include "fluid/Lanes.h"
#include "fluid/NeighbourGrid.h"
#include "fluid/NeighbourSnapshot.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int width = ParticleLanes::width;
constexpr int kept = ParticleLanes::keptNeighbours;
static_assert(width == 8, "a group is the eight lanes of Floats8");
static_assert(kept % 8 == 0, "neighbours are kept and turned in blocks of eight");

} // namespace

// What the kernels of one pass read and write.
struct ParticleLanes::Walk
{
    const NeighbourGrid* grid;
    const int* cellStart;
    const int* cellSlots;
    int cellsY;
    int cellsZ;
    const float* x;
    const float* y;
    const float* z;
    const float* mass;
    const float* density;
    float* records;
    float* newDensity;
    int* hits;
    int* hitCounts;
    int count;
    Constants c;
};

namespace {

using Walk = ParticleLanes::Walk;

// Calls block(j, r2, bits) for every eight candidates of a slot's
// neighbour walk, in walk order: the candidates are slots j to j + 7, r2
// their squared distances, and bit k of bits is set where candidate j + k
// lies within h. The candidates are the particles of the slot's neighbour
// cells, which the snapshot keeps one run of slots per column. Inlined into
// each cloned kernel, so that each clone has its own copy built for its
// processor.
template <typename Block>
inline __attribute__((always_inline)) void forEachCandidateBlock(const Walk& w, int slot, Block block)
{
    const float xi = w.x[slot], yi = w.y[slot], zi = w.z[slot];
    const int cellSlot = w.cellSlots[slot];
    const int cz = cellSlot % w.cellsZ;
    const int column = cellSlot / w.cellsZ;
    const int cy = column % w.cellsY;
    const int cx = column / w.cellsY;
    const NeighbourGrid& grid = *w.grid;
    const int x0 = std::max(cx - grid.reachX(), 0), x1 = std::min(cx + grid.reachX(), int(grid.cellCountX()) - 1);
    const int y0 = std::max(cy - grid.reachY(), 0), y1 = std::min(cy + grid.reachY(), w.cellsY - 1);
    const Ints8 lane = Lanes::indices();
    const float hSquared = w.c.hSquared;
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y) {
            const int zReach = grid.columnReach(x - cx, y - cy);
            if (zReach < 0)
                continue;
            const int* column = w.cellStart + (x * w.cellsY + y) * w.cellsZ;
            const int end = column[std::min(cz + zReach, w.cellsZ - 1) + 1];
            for (int j = column[std::max(cz - zReach, 0)]; j < end; j += 8) {
                const Floats8 dx = xi - Lanes::loadFloats(w.x + j);
                const Floats8 dy = yi - Lanes::loadFloats(w.y + j);
                const Floats8 dz = zi - Lanes::loadFloats(w.z + j);
                const Floats8 r2 = dx * dx + dy * dy + dz * dz;
                block(j, r2, Lanes::maskBits((hSquared > r2) & (lane < end - j)));
            }
        }
}

// The slot's neighbours (slots, in walk order) and their squared distances,
// the hits of each eight candidates moved to the front and stored. Returns
// how many, or -1 when more than `kept` would have to be stored.
inline __attribute__((always_inline)) int keepNeighbours(const Walk& w, int slot, int* found, float* r2s)
{
    int n = 0;
    bool fits = true;
    const Ints8 lane = Lanes::indices();
    forEachCandidateBlock(w, slot, [&](int j, const Floats8& r2, int bits) {
        // Eight are stored at a time, the hits first.
        if (n > kept - 8) {
            fits = fits && !bits;
            return;
        }
        Lanes::store(found + n, Lanes::compress(lane + j, bits));
        Lanes::store(r2s + n, Lanes::compress(r2, bits));
        n += __builtin_popcount(unsigned(bits));
    });
    return fits ? n : -1;
}

// Calls visit(j, r2) for each neighbour of the slot, in walk order: for a
// particle whose neighbours were not kept.
template <typename Visit>
inline __attribute__((always_inline)) void forEachNeighbour(const Walk& w, int slot, Visit visit)
{
    forEachCandidateBlock(w, slot, [&](int j, const Floats8& r2, int bits) {
        for (; bits; bits &= bits - 1) {
            const int k = __builtin_ctz(unsigned(bits));
            visit(j + k, r2[k]);
        }
    });
}

// Lanes whose n-th neighbour exists.
inline __attribute__((always_inline)) Ints8 activeLanes(int n, const Ints8& counts)
{
    return Ints8 {} + n < counts;
}

// Turns eight rows of eight ints as Lanes::transpose turns floats.
inline __attribute__((always_inline)) void transposeInts(Ints8 (&rows)[8])
{
    Floats8 turned[8];
    for (int k = 0; k < 8; ++k)
        turned[k] = (Floats8)rows[k];
    Lanes::transpose(turned);
    for (int k = 0; k < 8; ++k)
        rows[k] = (Ints8)turned[k];
}

// rho_i = sum(m_j W_ij) / sum(m_j W_ij / rho_j), the two sums of one
// neighbour: W = c6 (h^2 - r^2)^3.
struct DensityTerms
{
    float mass;
    float norm;
};

inline __attribute__((always_inline)) DensityTerms densityTerms(const Walk& w, int j, float r2)
{
    const float d = w.c.hSquared - r2;
    const float mw = w.mass[j] * (w.c.poly6 * d * d * d);
    return DensityTerms { mw, mw / w.density[j] };
}

// The density pass of one group: every lane's neighbours found and kept,
// its two sums taken over them in walk order, eight lanes at once; then
// density, volume and pressure of each lane.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void densityGroup(const Walk& w, int group)
{
    const int first = group * width;
    const int lanes = std::min(width, w.count - first);
    int* const rows = w.hits + size_t(first) * kept;
    // The squared distances of each lane's neighbours, as the rows.
    float r2s[width][kept];
    alignas(32) int counts[width];
    // Sums of lanes whose neighbours did not fit, taken one at a time.
    alignas(32) float spareTotal[width] = {};
    alignas(32) float spareNorm[width] = {};
    int spare = 0;
    for (int lane = 0; lane < width; ++lane) {
        counts[lane] = lane < lanes ? keepNeighbours(w, first + lane, rows + lane * kept, r2s[lane]) : 0;
        if (counts[lane] >= 0)
            continue;
        spare |= 1 << lane;
        float total = 0.0f, norm = 0.0f;
        forEachNeighbour(w, first + lane, [&](int j, float r2) {
            const DensityTerms terms = densityTerms(w, j, r2);
            total += terms.mass;
            norm += terms.norm;
        });
        spareTotal[lane] = total;
        spareNorm[lane] = norm;
    }
    std::copy(counts, counts + width, w.hitCounts + first);
    int longest = 0;
    for (int lane = 0; lane < width; ++lane)
        longest = std::max(longest, counts[lane]);

    // Block by block: the rows turned so that vector k holds neighbour
    // 8 b + k of every lane; the terms of eight lanes at once, each added
    // to its lane's sums where the lane has that neighbour. The turned
    // blocks go back into the rows for the force pass.
    const Ints8 count = Lanes::loadInts(counts);
    Floats8 total {};
    Floats8 norm {};
    for (int b = 0; b < longest; b += 8) {
        Ints8 found[8];
        Floats8 r2[8];
        for (int k = 0; k < 8; ++k) {
            found[k] = Lanes::loadInts(rows + k * kept + b);
            r2[k] = Lanes::loadFloats(r2s[k] + b);
        }
        transposeInts(found);
        Lanes::transpose(r2);
        for (int k = 0; k < 8; ++k) {
            const Ints8 active = activeLanes(b + k, count);
            // Lanes past their count read slot 0, whose terms are dropped.
            const Ints8 j = found[k] & active;
            Lanes::store(rows + k * kept + b, j);
            Floats8 mass, density;
            for (int lane = 0; lane < 8; ++lane) {
                mass[lane] = w.mass[j[lane]];
                density[lane] = w.density[j[lane]];
            }
            const Floats8 d = w.c.hSquared - r2[k];
            const Floats8 mw = mass * (w.c.poly6 * d * d * d);
            total = active ? total + mw : total;
            norm = active ? norm + mw / density : norm;
        }
    }
    if (spare) {
        const Ints8 spareLanes = (Ints8 {} + spare) >> Lanes::indices() & 1;
        total = spareLanes ? Lanes::loadFloats(spareTotal) : total;
        norm = spareLanes ? Lanes::loadFloats(spareNorm) : norm;
    }

    // density = total / norm, volume = m / density, P = total / rho0 - 1
    const Floats8 density = total / norm;
    const Floats8 volume = Lanes::loadFloats(w.mass + first) / density;
    const Floats8 pressure = total / w.c.restDensity - 1.0f;
    for (int lane = 0; lane < lanes; ++lane) {
        float* record = w.records + 8 * size_t(first + lane);
        record[3] = volume[lane];
        record[4] = pressure[lane];
        w.newDensity[first + lane] = density[lane];
    }
}

// The force pass's sums for one lane: S, Pacc, Vacc and Cacc.
struct ForceSums
{
    float s;
    float px, py, pz;
    float vx, vy, vz;
    float cx, cy, cz;
};

// One neighbour's terms added to the sums of a lane whose neighbours were
// not kept; the same operations as the eight-lane loop below.
inline __attribute__((always_inline)) void addForceTerms(const Walk& w, const float* own, const float* other,
                                                         ForceSums& sum)
{
    const float dx = own[0] - other[0];
    const float dy = own[1] - other[1];
    const float dz = own[2] - other[2];
    const float vj = other[3];
    const float r2 = dx * dx + dy * dy + dz * dz;
    const float d = w.c.hSquared - r2;
    const float weight = w.c.poly6 * d * d * d;
    const float r = std::sqrt(r2);
    const float hr = w.c.h - r;
    const float spiky = r == 0.0f ? 0.0f : w.c.spiky * hr * hr / r;
    const float p = vj * ((own[4] + other[4]) * 0.5f) * spiky;
    const float v = vj * (w.c.viscosityLaplacian * hr);
    sum.s += vj * weight;
    sum.px -= p * dx;
    sum.py -= p * dy;
    sum.pz -= p * dz;
    sum.vx += v * (other[5] - own[5]);
    sum.vy += v * (other[6] - own[6]);
    sum.vz += v * (other[7] - own[7]);
    sum.cx += weight * dx;
    sum.cy += weight * dy;
    sum.cz += weight * dz;
}

// The force pass of one group, eight lanes at once over the neighbours the
// density pass kept, each lane's sums taken in its walk order:
//   S += Vj W,  Pacc -= Vj (Pi + Pj) / 2 spiky(r) rij,
//   Vacc += Vj lap(r) (vj - vi),  Cacc += W rij,
//   a = ((mu/S) Vacc - (k/S) Pacc - (sigma/S) Cacc) / rho_i + g
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void forceGroup(
    const Walk& w, int group, float gx, float gy, float gz, ParticleLanes::GroupForces& out)
{
    const int first = group * width;
    const int lanes = std::min(width, w.count - first);
    const int* const rows = w.hits + size_t(first) * kept;
    alignas(32) int counts[width];
    std::copy(w.hitCounts + first, w.hitCounts + first + width, counts);
    int longest = 0;
    for (int lane = 0; lane < width; ++lane)
        longest = std::max(longest, counts[lane]);

    // The group's own records, turned: one field of every lane per vector.
    Floats8 own[8];
    for (int lane = 0; lane < 8; ++lane)
        own[lane] = Lanes::loadFloats(w.records + 8 * size_t(first + lane));
    Lanes::transpose(own);
    const Floats8 xi = own[0], yi = own[1], zi = own[2];
    const Floats8 pressureI = own[4];
    const Floats8 vxi = own[5], vyi = own[6], vzi = own[7];

    const Ints8 count = Lanes::loadInts(counts);
    Floats8 s {}, px {}, py {}, pz {}, vx {}, vy {}, vz {}, cx {}, cy {}, cz {};
    for (int n = 0; n < longest; ++n) {
        const Ints8 active = activeLanes(n, count);
        // Kept turned: row n % 8 of block n / 8 holds every lane's n-th.
        const Ints8 j = Lanes::loadInts(rows + (n & 7) * kept + (n & ~7));
        // Each neighbour's record is one vector; turned, the lanes hold one
        // field of the eight neighbours.
        Floats8 field[8];
        for (int lane = 0; lane < 8; ++lane)
            field[lane] = Lanes::loadFloats(w.records + 8 * size_t(j[lane]));
        Lanes::transpose(field);
        const Floats8 dx = xi - field[0];
        const Floats8 dy = yi - field[1];
        const Floats8 dz = zi - field[2];
        const Floats8 vj = field[3];
        // The same rounding as in the walk that found the neighbour.
        const Floats8 r2 = dx * dx + dy * dy + dz * dz;
        const Floats8 d = w.c.hSquared - r2;
        const Floats8 weight = w.c.poly6 * d * d * d;
        const Floats8 r = Lanes::squareRoot(r2);
        const Floats8 hr = w.c.h - r;
        // spiky(r) = cs (h - r)^2 / r, and 0 for the particle itself.
        const Floats8 spiky = (r == 0.0f) ? Floats8 {} : w.c.spiky * hr * hr / r;
        const Floats8 p = vj * ((pressureI + field[4]) * 0.5f) * spiky;
        const Floats8 v = vj * (w.c.viscosityLaplacian * hr);
        s = active ? s + vj * weight : s;
        px = active ? px - p * dx : px;
        py = active ? py - p * dy : py;
        pz = active ? pz - p * dz : pz;
        vx = active ? vx + v * (field[5] - vxi) : vx;
        vy = active ? vy + v * (field[6] - vyi) : vy;
        vz = active ? vz + v * (field[7] - vzi) : vz;
        cx = active ? cx + weight * dx : cx;
        cy = active ? cy + weight * dy : cy;
        cz = active ? cz + weight * dz : cz;
    }

    // Lanes whose neighbours did not fit walk them again, one at a time.
    for (int lane = 0; lane < lanes; ++lane) {
        if (counts[lane] >= 0)
            continue;
        const float* ownRecord = w.records + 8 * size_t(first + lane);
        ForceSums sum {};
        forEachNeighbour(w, first + lane,
                         [&](int j, float) { addForceTerms(w, ownRecord, w.records + 8 * size_t(j), sum); });
        s[lane] = sum.s;
        px[lane] = sum.px;
        py[lane] = sum.py;
        pz[lane] = sum.pz;
        vx[lane] = sum.vx;
        vy[lane] = sum.vy;
        vz[lane] = sum.vz;
        cx[lane] = sum.cx;
        cy[lane] = sum.cy;
        cz[lane] = sum.cz;
    }

    const Floats8 viscous = w.c.viscosity / s;
    const Floats8 stiff = w.c.stiffness / s;
    const Floats8 cohesive = w.c.surfaceTension / s;
    const Floats8 density = Lanes::loadFloats(w.newDensity + first);
    Lanes::store(out.x, (viscous * vx - stiff * px - cohesive * cx) / density + gx);
    Lanes::store(out.y, (viscous * vy - stiff * py - cohesive * cy) / density + gy);
    Lanes::store(out.z, (viscous * vz - stiff * pz - cohesive * cz) / density + gz);
}

} // namespace

ParticleLanes::ParticleLanes(const NeighbourGrid& grid)
    : grid(grid)
{
}

void ParticleLanes::resize(int particleCount)
{
    count = std::max(particleCount, 0);
    groups = (count + width - 1) / width;
    // Whole groups, so that the lanes of the last one read what is there;
    // eight more positions for the last eight-wide distance test.
    const size_t padded = size_t(groups) * width;
    slotX.resize(padded + 8);
    slotY.resize(padded + 8);
    slotZ.resize(padded + 8);
    slotMass.resize(padded);
    slotDensity.resize(padded);
    records.resize(8 * padded);
    newDensity.resize(padded);
    hits.resize(padded * kept);
    hitCounts.resize(padded);
}

ParticleLanes::Walk ParticleLanes::walk(const NeighbourSnapshot& snapshot, const Constants& constants) const
{
    // The kernels write through these pointers into this object's arrays;
    // the passes are the only writers, on the threads of one region.
    ParticleLanes& self = const_cast<ParticleLanes&>(*this);
    return Walk { &grid, snapshot.cellStarts(), snapshot.cellSlots(), int(snapshot.cellCountY()),
                  int(snapshot.cellCountZ()), slotX.data(), slotY.data(), slotZ.data(), slotMass.data(),
                  slotDensity.data(), self.records.data(), self.newDensity.data(), self.hits.data(),
                  self.hitCounts.data(), count, constants };
}

void ParticleLanes::copyIntoWalkOrder(const Particle* particles, const NeighbourSnapshot& snapshot)
{
    const int* order = snapshot.particles();
#pragma omp for schedule(static)
    for (int k = 0; k < count; ++k) {
        const Particle& p = particles[order[k]];
        slotX[size_t(k)] = p.position.x();
        slotY[size_t(k)] = p.position.y();
        slotZ[size_t(k)] = p.position.z();
        slotMass[size_t(k)] = p.mass;
        slotDensity[size_t(k)] = p.density;
        float* record = records.data() + 8 * size_t(k);
        record[0] = p.position.x();
        record[1] = p.position.y();
        record[2] = p.position.z();
        record[5] = p.velocity.x();
        record[6] = p.velocity.y();
        record[7] = p.velocity.z();
    }
}

void ParticleLanes::computeDensities(const NeighbourSnapshot& snapshot, const Constants& constants)
{
    const Walk w = walk(snapshot, constants);
#pragma omp for schedule(guided, 1)
    for (int group = 0; group < groups; ++group)
        densityGroup(w, group);
}

void ParticleLanes::computeForces(int group, const NeighbourSnapshot& snapshot, const Constants& constants,
                                  const QVector3D& gravity, GroupForces& out) const
{
    forceGroup(walk(snapshot, constants), group, gravity.x(), gravity.y(), gravity.z(), out);
}
