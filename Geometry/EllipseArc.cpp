/*
 * Tabulates the arc length of an ellipse at 721 angles and inverts the table to find the angle for
 * a given arc. The constructor keeps a running sum, so the entries never fall and angleAt can use
 * a binary search.
 */
#include "Geometry/EllipseArc.h"

#include <algorithm>
#include <cmath>

namespace {

const double pi = 3.141592653589793;

} // namespace

EllipseArc::EllipseArc(double a, double b)
    : a(a)
    , b(b)
    , length(steps + 1, 0.0)
{
    // The speed |d/dt (a cos t, b sin t)| by Simpson's rule on each step.
    auto speed = [a, b](double t) { return std::hypot(a * std::sin(t), b * std::cos(t)); };
    const double dt = 2.0 * pi / steps;
    for (int i = 0; i < steps; ++i) {
        const double t = i * dt;
        length[size_t(i) + 1] = length[size_t(i)] + dt / 6.0 * (speed(t) + 4.0 * speed(t + 0.5 * dt) + speed(t + dt));
    }
}

double EllipseArc::angleAt(double arc) const
{
    if (a == b)
        return arc / a;
    // Linear between the tabulated steps.
    const auto above = std::upper_bound(length.begin(), length.end(), arc);
    // The clamp keeps i + 1 inside the table: at the full perimeter the search returns the end, i
    // drops from 720 to 719, share is 1 and the result is 2 pi.
    const size_t i = size_t(std::clamp<long>(long(above - length.begin()) - 1, 0L, long(steps) - 1));
    const double share = (arc - length[i]) / (length[i + 1] - length[i]);
    return (double(i) + share) * 2.0 * pi / steps;
}

std::vector<double> EllipseArc::angles(int count, double phase) const
{
    std::vector<double> result;
    result.reserve(size_t(std::max(count, 0)));
    for (int k = 0; k < count; ++k)
        result.push_back(angleAt((double(k) + phase) * perimeter() / count));
    return result;
}
