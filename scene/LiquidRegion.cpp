/*
 * Decides where liquid may start and draws starting points there. A point passes when the
 * container holds it, no obstacle does, and it lies in one of the boxes or, without boxes, under a
 * height worked out once in the constructor. estimate() measures that region by counting sample
 * points, first on a regular lattice and then, when too few hit, at scattered ones. randomPoints()
 * draws from the container or the boxes and rejects what falls outside the region, so it comes to
 * an end only if the region has some volume.
 */
#include "scene/LiquidRegion.h"

#include <algorithm>
#include <cstdlib>

namespace {

// A value of rand() as a fraction in [0, 1).
double fraction(int r)
{
    // The factor is 2^-31, so a rand() of 2147483647, the largest a 32-bit int holds, still gives
    // less than 1.
    return double(r) * (1.0 / 2147483648.0);
}

bool inBox(const BoundingBox& box, const QVector3D& p)
{
    // Both faces count as inside, so a point on a face that two boxes share is in both.
    for (int a = 0; a < 3; ++a)
        if (p[a] < box.min()[a] || p[a] > box.max()[a])
            return false;
    return true;
}

// A fraction in [0, 1) from a counter, the same on every thread and run:
// the finalizer of splitmix64 on the counter, top 53 bits.
double counterFraction(unsigned long long counter)
{
    // Unsigned arithmetic wraps by definition, as the mixing needs. Adding the constant once more
    // keeps counter 0 from giving zero, which the steps below would leave at zero.
    unsigned long long z = counter * 0x9e3779b97f4a7c15ull + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    // A double holds 53 bits exactly, so the largest result is 1 - 2^-53 and never 1.
    return double(z >> 11) * (1.0 / 9007199254740992.0);
}

double boxVolume(const BoundingBox& box)
{
    const QVector3D size = box.max() - box.min();
    return double(size.x()) * double(size.y()) * double(size.z());
}

} // namespace

// Keeps references to the container and the obstacles, which must outlive the region; the boxes
// are copied. With boxes `fill` has no effect. Otherwise bounds from -1 to 1 in y and a fill of
// 0.4 put `top` at -0.2.
LiquidRegion::LiquidRegion(const PlacedShape& container, const std::vector<PlacedShape>& obstacles, float fill,
                           const std::vector<BoundingBox>& boxes)
    : container(container)
    , obstacles(obstacles)
    , boxes(boxes)
    , wholeHeight(!boxes.empty() || fill >= 1.0f)
{
    const BoundingBox bounds = container.boundingBox();
    top = float(double(bounds.min().y()) + double(fill) * double(bounds.max().y() - bounds.min().y()));
}

bool LiquidRegion::inObstacle(const QVector3D& point) const
{
    for (const PlacedShape& obstacle : obstacles)
        if (obstacle.contains(point))
            return true;
    return false;
}

// Looks at the first `before` boxes only: the list's size asks about all of them, a box's index
// about those ahead of it, as randomBoxPoint() needs.
bool LiquidRegion::inBoxes(const QVector3D& point, size_t before) const
{
    for (size_t k = 0; k < before && k < boxes.size(); ++k)
        if (inBox(boxes[k], point))
            return true;
    return false;
}

bool LiquidRegion::belowFill(const QVector3D& point) const
{
    // A full container skips the comparison, so rounding in `top` cannot cut off its highest
    // points.
    return wholeHeight || point.y() <= top;
}

bool LiquidRegion::contains(const QVector3D& point) const
{
    if (!boxes.empty() && !inBoxes(point, boxes.size()))
        return false;
    return belowFill(point) && container.contains(point) && !inObstacle(point);
}

bool LiquidRegion::withinLimits(const QVector3D& point) const
{
    return (boxes.empty() || inBoxes(point, boxes.size())) && belowFill(point);
}

bool LiquidRegion::hasRoomAt(const QVector3D& point) const
{
    return container.contains(point) && !inObstacle(point);
}

BoundingBox LiquidRegion::domain() const
{
    if (boxes.empty())
        return container.boundingBox();
    QVector3D lower = boxes.front().min(), upper = boxes.front().max();
    for (const BoundingBox& box : boxes)
        for (int a = 0; a < 3; ++a) {
            lower[a] = std::min(lower[a], box.min()[a]);
            upper[a] = std::max(upper[a], box.max()[a]);
        }
    return BoundingBox(lower, upper);
}

LiquidRegion::Estimate LiquidRegion::estimate(int cellsPerAxis) const
{
    const BoundingBox domain = this->domain();
    const QVector3D size = domain.max() - domain.min();
    const int n = cellsPerAxis;
    long long inDomain = 0, inContainer = 0, inRegion = 0;
#pragma omp parallel for schedule(dynamic, 1) reduction(+ : inDomain, inContainer, inRegion)
    // The counts are whole numbers, so their sums come out the same however the layers are shared
    // among threads.
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const QVector3D p(domain.min().x() + size.x() * (float(i) + 0.5f) / float(n),
                                  domain.min().y() + size.y() * (float(j) + 0.5f) / float(n),
                                  domain.min().z() + size.z() * (float(k) + 0.5f) / float(n));
                // The same domain randomPoints() draws from, so that `share` is the chance that
                // one draw is kept.
                const bool drawable = boxes.empty() ? container.contains(p) : inBoxes(p, boxes.size());
                if (!drawable)
                    continue;
                ++inDomain;
                if (!container.contains(p))
                    continue;
                ++inContainer;
                if (belowFill(p) && !inObstacle(p))
                    ++inRegion;
            }
    Estimate result;
    // For a box of 2 x 2 x 2 and 48 cells an axis, 1000 hits out of 110592 cells stand for a
    // volume of about 0.072.
    const double cellVolume = boxVolume(domain) / (double(n) * double(n) * double(n));
    result.volume = double(inRegion) * cellVolume;
    result.share = inDomain > 0 ? double(inRegion) / double(inDomain) : 0.0;
    result.meetsContainer = inContainer > 0;
    if (inRegion >= fewestLatticeHits)
        return result;

    // Few lattice points, or none, fell in the region: a thin gap (around
    // an obstacle that nearly fills the container) can lie between them.
    // Random points, many more of them, find it.
    long long drawn = 0, inContainerDrawn = 0, inRegionDrawn = 0;
#pragma omp parallel for schedule(static) reduction(+ : drawn, inContainerDrawn, inRegionDrawn)
    for (int k = 0; k < randomSamples; ++k) {
        // Three counters a sample, so that no two coordinates share one: sample 2 takes 6, 7 and
        // 8.
        const unsigned long long first = 3ull * unsigned(k);
        const QVector3D p(float(double(domain.min().x()) + double(size.x()) * counterFraction(first)),
                          float(double(domain.min().y()) + double(size.y()) * counterFraction(first + 1)),
                          float(double(domain.min().z()) + double(size.z()) * counterFraction(first + 2)));
        const bool drawable = boxes.empty() ? container.contains(p) : inBoxes(p, boxes.size());
        if (!drawable)
            continue;
        ++drawn;
        if (!container.contains(p))
            continue;
        ++inContainerDrawn;
        if (belowFill(p) && !inObstacle(p))
            ++inRegionDrawn;
    }
    // Divided by all the samples, not by `drawn`, because the samples fill the whole box and not
    // just the part points are drawn from.
    result.volume = double(inRegionDrawn) / double(randomSamples) * boxVolume(domain);
    result.share = drawn > 0 ? double(inRegionDrawn) / double(drawn) : 0.0;
    result.meetsContainer = result.meetsContainer || inContainerDrawn > 0;
    return result;
}

QVector3D LiquidRegion::randomBoxPoint() const
{
    // A box chosen by its volume, then a point uniform in it; a point that
    // an earlier box also holds is drawn again, so that where boxes overlap
    // the liquid is no denser.
    double total = 0.0;
    for (const BoundingBox& box : boxes)
        total += boxVolume(box);
    for (;;) {
        double pick = fraction(std::rand()) * total;
        size_t chosen = 0;
        // Volumes 2 and 6 with a fraction of 0.5 give a pick of 4, which passes the first box and
        // leaves 2 in the second. The size test keeps rounding from running past the last box.
        while (chosen + 1 < boxes.size() && pick >= boxVolume(boxes[chosen])) {
            pick -= boxVolume(boxes[chosen]);
            ++chosen;
        }
        const BoundingBox& box = boxes[chosen];
        // Separate initializers fix the order of the three rand() calls, which arguments of one
        // call would not, so a seed gives the same points.
        const double u = fraction(std::rand()), v = fraction(std::rand()), w = fraction(std::rand());
        const QVector3D p(float(double(box.min().x()) + u * double(box.max().x() - box.min().x())),
                          float(double(box.min().y()) + v * double(box.max().y() - box.min().y())),
                          float(double(box.min().z()) + w * double(box.max().z() - box.min().z())));
        // The first box has none before it and accepts every point, so the loop ends.
        if (!inBoxes(p, chosen))
            return p;
    }
}

QVector<QVector3D> LiquidRegion::randomPoints(int count) const
{
    QVector<QVector3D> points;
    points.reserve(count);
    while (points.size() < count) {
        if (boxes.empty()) {
            const QVector3D p = container.randomPoint();
            if (belowFill(p) && (obstacles.empty() || !inObstacle(p)))
                points.append(p);
        } else {
            // The fill needs no test here, since having boxes sets wholeHeight.
            const QVector3D p = randomBoxPoint();
            if (container.contains(p) && !inObstacle(p))
                points.append(p);
        }
    }
    return points;
}
