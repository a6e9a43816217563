#include "Geometry/SampleElimination.h"

#include "Geometry/PointBuckets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

std::vector<QVector3D> SampleElimination::keep(const std::vector<QVector3D>& candidates, int wanted, double area)
{
    const std::uint32_t count = std::uint32_t(candidates.size());
    if (wanted <= 0)
        return {};
    if (count <= std::uint32_t(wanted))
        return candidates;

    // The largest disk radius for `wanted` points packed on the area, and
    // the smallest distance the weights tell apart:
    // r_max = sqrt(A / (2 sqrt(3) N)), r_min = r_max (1 - (N / M)^1.5) 0.65
    const double rMax = std::sqrt(area / (2.0 * std::sqrt(3.0) * wanted));
    const double rMin = rMax * (1.0 - std::pow(double(wanted) / double(count), 1.5)) * 0.65;
    const double reach = 2.0 * rMax;
    const PointBuckets buckets(candidates, reach);

    // w(d) = (1 - max(d, 2 r_min) / (2 r_max))^alpha, summed over the
    // neighbours within 2 r_max.
    auto weight = [&](double d) { return std::pow(1.0 - std::max(d, 2.0 * rMin) / reach, alpha); };
    std::vector<double> weights(count, 0.0);
#pragma omp parallel for schedule(static)
    for (long i = 0; i < long(count); ++i)
        buckets.forEachNear(candidates[size_t(i)], reach, [&](std::uint32_t j, double d) {
            if (j != std::uint32_t(i))
                weights[size_t(i)] += weight(d);
        });

    // A binary heap of candidates by weight (ties by index) that knows where
    // each one is, so that a neighbour made lighter sifts down.
    std::vector<std::uint32_t> heap(count), place(count);
    for (std::uint32_t i = 0; i < count; ++i)
        heap[i] = i;
    auto above = [&](std::uint32_t a, std::uint32_t b) {
        return weights[a] > weights[b] || (weights[a] == weights[b] && a > b);
    };
    auto siftDown = [&](size_t at, size_t size) {
        for (;;) {
            size_t largest = at;
            for (size_t child = 2 * at + 1; child <= 2 * at + 2 && child < size; ++child)
                if (above(heap[child], heap[largest]))
                    largest = child;
            if (largest == at)
                return;
            std::swap(heap[at], heap[largest]);
            place[heap[at]] = std::uint32_t(at);
            place[heap[largest]] = std::uint32_t(largest);
            at = largest;
        }
    };
    for (size_t at = count / 2; at-- > 0;)
        siftDown(at, count);
    for (std::uint32_t at = 0; at < count; ++at)
        place[heap[at]] = at;

    // Remove the most crowded until `wanted` are left.
    std::vector<bool> removed(count, false);
    for (size_t size = count; size > size_t(wanted); --size) {
        const std::uint32_t i = heap[0];
        removed[i] = true;
        heap[0] = heap[size - 1];
        place[heap[0]] = 0;
        siftDown(0, size - 1);
        buckets.forEachNear(candidates[i], reach, [&](std::uint32_t j, double d) {
            if (removed[j])
                return;
            weights[j] -= weight(d);
            siftDown(place[j], size - 1);
        });
    }
    std::vector<QVector3D> kept;
    kept.reserve(size_t(wanted));
    for (std::uint32_t i = 0; i < count; ++i)
        if (!removed[i])
            kept.push_back(candidates[i]);
    return kept;
}
