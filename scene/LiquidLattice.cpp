#include "scene/LiquidLattice.h"

#include "scene/LiquidRegion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A value of rand() as a fraction in [0, 1).
double fraction(int r)
{
    return double(r) * (1.0 / 2147483648.0);
}

} // namespace

LiquidLattice::LiquidLattice(const LiquidRegion& region, const QVector3D& down, double clearance)
    : region(region)
    , clearance(clearance)
    , upAxis(1)
    , upSign(1)
{
    if (down.isNull())
        return;
    for (int a = 0; a < 3; ++a)
        if (std::fabs(down[a]) > std::fabs(down[upAxis]))
            upAxis = a;
    upSign = down[upAxis] > 0.0f ? -1 : 1;
}

QVector3D LiquidLattice::position(const Site& site, const QVector3D& origin, double spacing)
{
    QVector3D p;
    for (int a = 0; a < 3; ++a)
        p[a] = float(double(origin[a]) + (double(site.index[a]) + 0.5) * spacing);
    return p;
}

bool LiquidLattice::roomAround(const QVector3D& point, double reach) const
{
    const float r = float(reach), d = float(reach / std::sqrt(3.0));
    for (int a = 0; a < 3; ++a)
        for (const float sign : { -1.0f, 1.0f }) {
            QVector3D q = point;
            q[a] += sign * r;
            if (!region.hasRoomAt(q))
                return false;
        }
    for (int corner = 0; corner < 8; ++corner) {
        const QVector3D q = point + QVector3D(corner & 1 ? d : -d, corner & 2 ? d : -d, corner & 4 ? d : -d);
        if (!region.hasRoomAt(q))
            return false;
    }
    return true;
}

void LiquidLattice::sites(double spacing, int wanted, std::vector<Site>& inside, std::vector<Site>& above) const
{
    const BoundingBox box = region.domain();
    const int u = upAxis, a = (upAxis + 1) % 3, b = (upAxis + 2) % 3;
    int cells[3];
    for (int axis = 0; axis < 3; ++axis)
        cells[axis] = std::max(1, int(std::ceil(double(box.max()[axis] - box.min()[axis]) / spacing)));

    // Which sites the walls leave room at, then the region's sites, one
    // layer across the up axis at a time, lowest first; the layers are
    // found in parallel and joined in order. A site whose 26 neighbours
    // all have room is clear of the walls; only the others are looked at
    // more closely.
    const size_t total = size_t(cells[0]) * size_t(cells[1]) * size_t(cells[2]);
    std::vector<unsigned char> room(total);
    auto flat = [&](const int (&index)[3]) {
        return (size_t(index[2]) * size_t(cells[1]) + size_t(index[1])) * size_t(cells[0]) + size_t(index[0]);
    };
#pragma omp parallel for schedule(dynamic, 1)
    for (int k = 0; k < cells[2]; ++k)
        for (int j = 0; j < cells[1]; ++j)
            for (int i = 0; i < cells[0]; ++i) {
                const Site site { { i, j, k } };
                room[flat(site.index)] = region.hasRoomAt(position(site, box.min(), spacing));
            }
    auto clearOfWalls = [&](const Site& site, const QVector3D& p) {
        bool surrounded = true;
        for (int dx = -1; dx <= 1 && surrounded; ++dx)
            for (int dy = -1; dy <= 1 && surrounded; ++dy)
                for (int dz = -1; dz <= 1 && surrounded; ++dz) {
                    const int n[3] = { site.index[0] + dx, site.index[1] + dy, site.index[2] + dz };
                    surrounded = n[0] >= 0 && n[0] < cells[0] && n[1] >= 0 && n[1] < cells[1] && n[2] >= 0
                                 && n[2] < cells[2] && room[flat(n)];
                }
        return clearance <= 0.0 || surrounded || roomAround(p, clearance * spacing);
    };
    std::vector<std::vector<Site>> layers(size_t(cells[u]));
#pragma omp parallel for schedule(dynamic, 1)
    for (int layer = 0; layer < cells[u]; ++layer) {
        Site site;
        site.index[u] = upSign > 0 ? layer : cells[u] - 1 - layer;
        for (int i = 0; i < cells[a]; ++i)
            for (int j = 0; j < cells[b]; ++j) {
                site.index[a] = i;
                site.index[b] = j;
                if (!room[flat(site.index)])
                    continue;
                const QVector3D p = position(site, box.min(), spacing);
                if (region.withinLimits(p) && clearOfWalls(site, p))
                    layers[size_t(layer)].push_back(site);
            }
    }
    inside.clear();
    for (const std::vector<Site>& layer : layers)
        inside.insert(inside.end(), layer.begin(), layer.end());

    // Above the region: each column of the lattice that the region reaches
    // goes on up from its highest site while the container has room.
    above.clear();
    const int missing = wanted - int(inside.size());
    if (missing <= 0)
        return;
    const size_t columns = size_t(cells[a]) * size_t(cells[b]);
    std::vector<int> top(columns, 0);
    std::vector<bool> open(columns, false);
    for (const Site& site : inside) {
        const size_t column = size_t(site.index[a]) * size_t(cells[b]) + size_t(site.index[b]);
        // Later sites lie in higher layers.
        top[column] = site.index[u];
        open[column] = true;
    }
    for (int step = 1; int(above.size()) < missing; ++step) {
        bool any = false;
        for (size_t column = 0; column < columns && int(above.size()) < missing; ++column) {
            if (!open[column])
                continue;
            Site site;
            site.index[a] = int(column / size_t(cells[b]));
            site.index[b] = int(column % size_t(cells[b]));
            site.index[u] = top[column] + upSign * step;
            const QVector3D p = position(site, box.min(), spacing);
            if (region.hasRoomAt(p) && (clearance <= 0.0 || roomAround(p, clearance * spacing))) {
                above.push_back(site);
                any = true;
            } else {
                open[column] = false;
            }
        }
        if (!any)
            break;
    }
}

int LiquidLattice::capacity(int count, double spacing) const
{
    std::vector<Site> inside, above;
    sites(spacing, count, inside, above);
    return int(std::min(inside.size() + above.size(), size_t(std::max(count, 0))));
}

LiquidLattice::Layout LiquidLattice::layout(int count, double volume) const
{
    Layout result;
    if (count <= 0)
        return result;
    double spacing = std::cbrt(volume / double(count));
    std::vector<Site> inside, above;
    // Shrinks the lattice until it holds the count; each round asks for
    // the share that was missing, a little more.
    const int rounds = 200;
    for (int round = 0; round < rounds; ++round) {
        sites(spacing, count, inside, above);
        const size_t total = inside.size() + above.size();
        if (total >= size_t(count))
            break;
        spacing *= total > 0 ? std::min(0.995, std::cbrt(double(total) / double(count))) : 0.5;
    }
    if (inside.size() >= size_t(count)) {
        inside.resize(size_t(count));
        above.clear();
    } else if (inside.size() + above.size() > size_t(count)) {
        above.resize(size_t(count) - inside.size());
    }
    result.spacing = spacing;
    result.stacked = int(above.size());

    // Each point moved by at most `jitter` of the spacing in length, and
    // kept where it was if the move would leave the container's room.
    const double reach = jitter * spacing / std::sqrt(3.0);
    result.points.reserve(count);
    const QVector3D origin = region.domain().min();
    for (const std::vector<Site>* part : { &inside, &above })
        for (const Site& site : *part) {
            const QVector3D p = position(site, origin, spacing);
            QVector3D moved;
            for (int axis = 0; axis < 3; ++axis)
                moved[axis] = float(double(p[axis]) + (2.0 * fraction(std::rand()) - 1.0) * reach);
            result.points.append(region.hasRoomAt(moved) ? moved : p);
        }
    // A region no lattice fits in even after shrinking: the rest at random.
    if (result.points.size() < count)
        result.points += region.randomPoints(count - result.points.size());
    return result;
}
