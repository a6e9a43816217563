/*
 * Turns what a scene states into a smoothing length h and two grids that the solver's limits
 * allow, or into a fault naming the key to change and, where it can, a value that would do.
 * resolve() derives whatever Given does not mark as stated, h first because the cell counts follow
 * from it, and then checks stated and derived figures alike. fitsMemory() comes after it, since
 * the memory estimate reads the grids resolve() has written, and it runs resolve() again on copies
 * of the preset to look for a particle count that fits.
 */
#include "scene/SceneSizes.h"

#include "Geometry/TriangleMesh.h"
#include "scene/SceneFile.h"
#include "scene/SceneMemory.h"
#include "scene/ScenePreset.h"

#include <algorithm>
#include <cmath>

namespace {

// The built-in scenes' proportions, which the defaults keep: h for a
// particle of 0.5 / 3000 m^3, cells of 2/3 h in the neighbour grid and of
// 4/9 h in the polygoniser's.
const double referenceH = 0.09;
const double referenceParticleVolume = 0.5 / 3000.0;
const double gridCellPerH = 0.06 / 0.09;
const double surfaceCellPerH = 0.04 / 0.09;

const char* const axisNames[3] = { "x", "y", "z" };

// A derived figure: three digits are enough and never claim more.
QString figure(double value)
{
    return QString::number(value, 'g', 3);
}

} // namespace

double SceneSizes::defaultSmoothingLength(double volume, double particles)
{
    // Scales the reference h by the cube root of the volume per particle: 3000 particles in 0.5
    // m^3 get 0.09 m, and eight times as many get half that.
    return referenceH * std::cbrt(volume / particles / referenceParticleVolume);
}

double SceneSizes::total(const std::array<unsigned, 3>& cells, bool nodes)
{
    // Nodes sit at the cells' corners, one more than the cells on each axis: 2 x 2 x 2 cells have
    // 27 nodes. The product is taken in doubles because it can pass 32 bits.
    const double extra = nodes ? 1.0 : 0.0;
    return (double(cells[0]) + extra) * (double(cells[1]) + extra) * (double(cells[2]) + extra);
}

std::array<unsigned, 3> SceneSizes::fitted(std::array<unsigned, 3> cells, bool nodes)
{
    const double before = total(cells, nodes);
    if (before <= maximumCells)
        return cells;
    // Shrunk alike on every axis, then one cell at a time off the longest
    // axis until the rounding fits.
    const double shrink = std::cbrt(maximumCells / before);
    // The limit applies to nodes when nodes is set, so the node count is shrunk and the extra one
    // taken off again. With a limit of 2^26, 1024 cells on each axis shrink by 0.397 to 406.
    const double extra = nodes ? 1.0 : 0.0;
    for (unsigned& n : cells)
        n = unsigned(std::max(1.0, std::floor((double(n) + extra) * shrink - extra)));
    // Rounding down alone would fit, but an axis held up at 1 cell has not shrunk by its share. 1
    // x 20000 x 20000 comes out of the loop above at about 11030 on the two long axes, and only
    // this one brings them down to 8192 each.
    while (total(cells, nodes) > maximumCells) {
        unsigned& longest = *std::max_element(cells.begin(), cells.end());
        // The longest axis is at 1, so all are, and an unsigned count must not be taken to 0.
        if (longest <= 1)
            break;
        --longest;
    }
    return cells;
}

// Writes into preset as it goes, so after a false return h and the derived grids may already have
// changed. The first fault found is the one reported.
bool SceneSizes::resolve(ScenePreset& preset, const Given& given, const BoundingBox& liquidBox, Fault& fault)
{
    const double particles = double(preset.particleCount);
    // A divergence-free liquid's h is twice the particle spacing, where
    // the cubic spline sums a lattice to its rest density.
    if (!given.smoothingLength)
        preset.physics.smoothingLength =
            preset.physics.solver == FluidParameters::Solver::Dfsph
                ? float(FluidParameters::dfsphSmoothingPerSpacing * std::cbrt(double(preset.fluidVolume) / particles))
                : float(defaultSmoothingLength(double(preset.fluidVolume), particles));
    // Read back from the preset, so that a stated h and a derived one go through the same checks
    // at the precision they are stored in.
    const double h = double(preset.physics.smoothingLength);
    const QVector3D extent = liquidBox.max() - liquidBox.min();

    for (int a = 0; a < 3; ++a) {
        const double e = double(extent[a]);
        auto cellsFor = [&](double cellPerH) {
            // A box 1 m long with h = 0.09 m gets round(1 / 0.06) = 17 grid cells and round(1 /
            // 0.04) = 25 surface cells. The clamp comes before the cast, so a thin box still has
            // one cell and a huge quotient stays within an unsigned.
            const double n = std::round(e / (cellPerH * h));
            return unsigned(std::clamp(n, 1.0, double(maximumCellsPerAxis)));
        };
        if (!given.gridCells)
            preset.physics.gridCells[size_t(a)] = cellsFor(gridCellPerH);
        if (!given.surfaceCells)
            preset.physics.surfaceCells[size_t(a)] = cellsFor(surfaceCellPerH);
    }
    // Only derived grids are coarsened quietly; a stated one is kept as written and refused
    // further down if it is too large.
    if (!given.gridCells)
        preset.physics.gridCells = fitted(preset.physics.gridCells, false);
    if (!given.surfaceCells)
        preset.physics.surfaceCells = fitted(preset.physics.surfaceCells, true);

    // h may span at most maximumReach cells of the neighbour grid. Derived
    // cells are about 2/3 h, so only a box thinner than h / maximumReach on
    // some axis misses it; given cells may be too fine.
    for (int a = 0; a < 3; ++a) {
        const double e = double(extent[a]);
        const double cells = double(preset.physics.gridCells[size_t(a)]);
        // h * cells / e is h measured in cells along this axis, rounded up to the cells a
        // neighbour search must reach: 0.09 m over 17 cells in 1 m is 1.53, so 2.
        if (std::ceil(h * cells / e) <= maximumReach)
            continue;
        const QString axis = QLatin1String(axisNames[a]);
        // The highest cell count on this axis that still passes the test above. Below 1, even a
        // single cell is too short for h, so changing the grid cannot help and the blame moves on
        // to what set h.
        const double fewest = std::floor(maximumReach * e / h);
        if (given.gridCells && fewest >= 1.0) {
            fault = { QStringLiteral("physics/gridCells"),
                      QStringLiteral("h of %1 m spans %2 grid cells along %3; at most %4 are allowed: set "
                                     "physics.gridCells to %5 or fewer along %3")
                          .arg(figure(h), figure(std::ceil(h * cells / e)), axis)
                          .arg(maximumReach)
                          .arg(fewest) };
            return false;
        }
        // The liquid's box is thinner than h / maximumReach along this axis.
        const double widest = maximumReach * e;
        // From here the fault goes to the figure h came from: h itself if it was stated, else the
        // volume, else the container.
        if (given.smoothingLength) {
            fault = { QStringLiteral("physics/smoothingLength"),
                      QStringLiteral("%1 m is more than %2 times the liquid's box along %3 (%4 m); at most %5 m fits")
                          .arg(figure(h))
                          .arg(maximumReach)
                          .arg(axis, figure(e), figure(widest)) };
            return false;
        }
        // h grows as the cube root of the volume per particle.
        const double ratio = h / widest;
        // To shrink h by ratio, the volume per particle must shrink by its cube: an h twice too
        // wide needs an eighth of the volume or eight times the particles.
        if (given.volume) {
            fault = { QStringLiteral("fluid/volume"),
                      QStringLiteral("%1 particles sharing this volume would each reach h = %2 m, more than %3 times "
                                     "the liquid's box along %4 (%5 m); at most %6 m^3 fits (or more particles)")
                          .arg(preset.particleCount)
                          .arg(figure(h))
                          .arg(maximumReach)
                          .arg(axis, figure(e), figure(double(preset.fluidVolume) / (ratio * ratio * ratio))) };
            return false;
        }
        // The particle count is suggested only while it is within what a scene file may ask for.
        const double enough = std::ceil(particles * ratio * ratio * ratio);
        fault = { given.containerScale ? QStringLiteral("container/scale") : QStringLiteral("container"),
                  QStringLiteral("the container is too thin along %1 for %2 particles: the liquid's box is %3 m "
                                 "across there, less than 1/%4 of the particles' reach h = %5 m; make it wider "
                                 "along %1%6")
                      .arg(axis)
                      .arg(preset.particleCount)
                      .arg(figure(e))
                      .arg(maximumReach)
                      .arg(figure(h),
                           enough <= double(SceneFile::maximumParticles)
                               ? QStringLiteral(", or use at least %1 particles").arg(qlonglong(enough))
                               : QString()) };
        return false;
    }

    const struct
    {
        bool given;
        const std::array<unsigned, 3>& cells;
        bool nodes;
        const char* key;
    } grids[] = { { given.gridCells, preset.physics.gridCells, false, "gridCells" },
                  { given.surfaceCells, preset.physics.surfaceCells, true, "surfaceCells" } };
    // Derived grids have been through fitted() already, so it is stated ones that can fail here.
    // fitted() now supplies the counts to suggest.
    for (const auto& grid : grids) {
        if (total(grid.cells, grid.nodes) <= maximumCells)
            continue;
        const std::array<unsigned, 3> fits = fitted(grid.cells, grid.nodes);
        fault = { QStringLiteral("physics/%1").arg(QLatin1String(grid.key)),
                  QStringLiteral("%1 x %2 x %3 cells make %4 %5 in all, more than the most allowed, %6 (2^26): at "
                                 "most %7 x %8 x %9 fit")
                      .arg(grid.cells[0])
                      .arg(grid.cells[1])
                      .arg(grid.cells[2])
                      .arg(QString::number(total(grid.cells, grid.nodes), 'f', 0),
                           grid.nodes ? QStringLiteral("nodes") : QStringLiteral("cells"),
                           QString::number(maximumCells, 'f', 0))
                      .arg(fits[0])
                      .arg(fits[1])
                      .arg(fits[2]) };
        return false;
    }
    return true;
}

bool SceneSizes::fitsMemory(const ScenePreset& preset, const Given& given, const BoundingBox& liquidBox, Fault& fault)
{
    const SceneMemory::Estimate held = SceneMemory::estimate(preset);
    QString tooMuch;
    if (SceneMemory::fits(held, tooMuch))
        return true;
    // The tap is left out because no key below stands for it. max returns one of these values
    // unchanged, so the exact comparisons that follow are sound.
    const double largest = std::max({ held.particles, held.grid, held.surface, held.meshes });
    if (largest == held.meshes) {
        fault = { largestMeshKey(preset), tooMuch };
        return false;
    }
    // Only stated cells are blamed. Derived ones grow coarser as h grows with fewer particles, so
    // for them the search below is the remedy.
    if ((largest == held.surface && given.surfaceCells) || (largest == held.grid && given.gridCells)) {
        fault = { largest == held.surface ? QStringLiteral("physics/surfaceCells") : QStringLiteral("physics/gridCells"),
                  tooMuch + QStringLiteral(": use fewer cells") };
        return false;
    }
    // Halving the range of counts, with each count's own sizes.
    auto fits = [&](long long count) {
        // Works on a copy: h and the grids not stated are derived afresh for this count, while
        // stated ones stay. The messages are dropped, as only the answer matters.
        ScenePreset trial = preset;
        trial.particleCount = int(count);
        Fault unused;
        QString why;
        return resolve(trial, given, liquidBox, unused) && SceneMemory::fits(SceneMemory::estimate(trial), why);
    };
    long long low = 0, high = preset.particleCount;
    // high is a count that has failed, at first the preset's own, and low is 0 or a count that has
    // passed. The middle lies strictly between them, so 0 itself is not tried; from 3000 the first
    // trial is 1500.
    while (high - low > 1) {
        const long long middle = low + (high - low) / 2;
        (fits(middle) ? low : high) = middle;
    }
    fault = { QStringLiteral("fluid/particles"),
              tooMuch + (low > 0 ? QStringLiteral(": at most %1 particles fit").arg(low)
                                 : QStringLiteral(": not even one particle fits")) };
    return false;
}

QString SceneSizes::largestMeshKey(const ScenePreset& preset)
{
    QString key = QStringLiteral("container/file");
    // Looks for the largest single mesh, not the largest sum. An obstacle must have strictly more
    // triangles to take over, so ties stay with the container or the earlier obstacle: 500 in the
    // container and 800 in each of two obstacles gives "obstacles/0/file".
    size_t most = preset.container.mesh ? preset.container.mesh->triangles.size() : 0;
    for (size_t k = 0; k < preset.obstacles.size(); ++k)
        if (preset.obstacles[k].mesh && preset.obstacles[k].mesh->triangles.size() > most) {
            most = preset.obstacles[k].mesh->triangles.size();
            key = QStringLiteral("obstacles/%1/file").arg(k);
        }
    return key;
}
