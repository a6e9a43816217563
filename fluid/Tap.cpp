#include "fluid/Tap.h"

#include <algorithm>
#include <cmath>

Tap::Tap(float spacing, float rate, float speed, float reach)
    : pitch(spacing)
    , particlesPerSecond(rate)
    , streamSpeed(speed)
{
    // One layer leaves every spacing / speed seconds, so it holds the
    // particles of that much time.
    // A product that lands a rounding above a whole number is that number.
    const double wanted = std::ceil(double(rate) * double(spacing) / double(speed) - 1e-6);
    const int count = int(std::clamp(wanted, 1.0, 1e9));
    // Triangular lattice points, sorted by distance from the centre and
    // then by angle, so that every layer is the same.
    // Rows of the lattice are sqrt(3/4) spacings apart, so no point beyond
    // `reach` lies more than reach / (sqrt(3/4) spacing) rows out.
    const double rowsInReach = std::ceil(double(reach) / (std::sqrt(0.75) * double(spacing)));
    const int rings = int(std::min(std::ceil(std::sqrt(double(count))), rowsInReach)) + 2;
    struct Point
    {
        int ring;     // squared distance in spacings: i^2 + ij + j^2
        double angle;
        float x, y;
    };
    std::vector<Point> points;
    for (int j = -rings; j <= rings; ++j)
        for (int i = -rings; i <= rings; ++i) {
            const double x = double(i) + 0.5 * double(j);
            const double y = double(j) * std::sqrt(0.75);
            if (std::hypot(x, y) * double(spacing) > double(reach))
                continue;
            points.push_back({ i * i + i * j + j * j, std::atan2(y, x), float(x * double(spacing)),
                               float(y * double(spacing)) });
        }
    std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
        return a.ring != b.ring ? a.ring < b.ring : a.angle < b.angle;
    });
    for (int k = 0; k < count && k < int(points.size()); ++k)
        offsets.push_back({ points[size_t(k)].x, points[size_t(k)].y });
}

int Tap::layersDue(double seconds)
{
    owed += seconds * double(particlesPerSecond) / double(offsets.size());
    const int due = int(std::floor(owed));
    owed -= double(due);
    return due;
}

void Tap::layer(const QVector3D& centre, const QVector3D& direction, std::vector<QVector3D>& points) const
{
    // Two unit vectors across the direction.
    const QVector3D helper = std::fabs(direction.x()) < 0.9f ? QVector3D(1.0f, 0.0f, 0.0f) : QVector3D(0.0f, 1.0f, 0.0f);
    const QVector3D u = QVector3D::crossProduct(direction, helper).normalized();
    const QVector3D w = QVector3D::crossProduct(direction, u);
    points.clear();
    for (const auto& offset : offsets)
        points.push_back(centre + offset.first * u + offset.second * w);
}
