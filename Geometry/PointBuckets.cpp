/*
 * Builds a sparse grid by sorting points on their packed cell key, then recording where each run
 * of equal keys starts. A lookup is a binary search over the occupied keys, which yields a range
 * in the sorted points.
 */
#include "Geometry/PointBuckets.h"

#include <algorithm>
#include <utility>

PointBuckets::PointBuckets(const std::vector<QVector3D>& points, double cell)
    : cell(cell)
{
    if (!points.empty()) {
        origin = points.front();
        for (const QVector3D& p : points)
            for (int a = 0; a < 3; ++a)
                origin[a] = std::min(origin[a], p[a]);
    }
    std::vector<std::pair<std::uint64_t, std::uint32_t>> order;
    order.reserve(points.size());
    for (size_t k = 0; k < points.size(); ++k) {
        const QVector3D& p = points[k];
        order.emplace_back(keyOf(cellOf(p.x(), origin.x()), cellOf(p.y(), origin.y()), cellOf(p.z(), origin.z())),
                           std::uint32_t(k));
    }
    // Equal keys fall back to the index, so points within a cell keep their input order and visits
    // are repeatable.
    std::sort(order.begin(), order.end());
    sorted.reserve(points.size());
    original.reserve(points.size());
    for (size_t k = 0; k < order.size(); ++k) {
        sorted.push_back(points[order[k].second]);
        original.push_back(order[k].second);
        if (k == 0 || order[k].first != order[k - 1].first) {
            keys.push_back(order[k].first);
            starts.push_back(std::uint32_t(k));
        }
    }
    // The closing entry lets run() read starts[at + 1] for the last cell too: two points in one
    // cell and one in the next give starts 0, 2, 3.
    starts.push_back(std::uint32_t(order.size()));
}

bool PointBuckets::run(std::uint64_t key, std::uint32_t& begin, std::uint32_t& end) const
{
    const auto found = std::lower_bound(keys.begin(), keys.end(), key);
    if (found == keys.end() || *found != key)
        return false;
    const size_t at = size_t(found - keys.begin());
    begin = starts[at];
    end = starts[at + 1];
    return true;
}
