/*
 * Describes each mesh as a profile of (radius, y) points, listed from the bottom of the axis to
 * its top, and hands it to MeshBuilder::revolve. The profiles begin and end at radius 0, so the
 * outline meets the axis at both ends.
 */
#include "Geometry/ExampleMeshes.h"

#include "Geometry/MeshBuilder.h"

#include <cmath>

TriangleMesh ExampleMeshes::bowl()
{
    std::vector<QPointF> profile;
    profile.emplace_back(0.0, -0.25);
    profile.emplace_back(0.1, -0.25);
    // The wall is a quarter circle of radius 0.3 about (0.2, 0.05).
    const int steps = 24;
    for (int i = 0; i <= steps; ++i) {
        const double angle = 0.5 * M_PI * i / steps;
        // Runs from (0.2, -0.25), the floor's edge, at i = 0 to (0.5, 0.05), the rim, at i = 24.
        profile.emplace_back(0.2 + 0.3 * std::sin(angle), 0.05 - 0.3 * std::cos(angle));
    }
    profile.emplace_back(0.5, 0.15);
    profile.emplace_back(0.5, 0.25);
    profile.emplace_back(0.25, 0.25);
    profile.emplace_back(0.0, 0.25);
    return MeshBuilder::revolve(profile, 96);
}

TriangleMesh ExampleMeshes::pillar()
{
    std::vector<QPointF> profile;
    profile.emplace_back(0.0, -0.25);
    profile.emplace_back(0.1, -0.25);
    profile.emplace_back(0.1, -0.23);
    profile.emplace_back(0.065, -0.2);
    profile.emplace_back(0.065, 0.085);
    // A half sphere of radius 0.065 caps the column.
    const int steps = 8;
    // Both ends are left out: i = 0 would repeat the column's last point, and the tip is added
    // below with a radius of exactly 0.
    for (int i = 1; i < steps; ++i) {
        const double angle = 0.5 * M_PI * i / steps;
        profile.emplace_back(0.065 * std::cos(angle), 0.085 + 0.065 * std::sin(angle));
    }
    profile.emplace_back(0.0, 0.15);
    return MeshBuilder::revolve(profile, 32);
}

TriangleMesh ExampleMeshes::hourglass()
{
    // r(y) = 0.06 + 0.24 sin(3π|y| / 2) for |y| <= 0.5: the neck at y = 0,
    // the widest point at |y| = 1/3, r = 0.06 + 0.24 / √2 at the ends.
    auto radius = [](double y) { return 0.06 + 0.24 * std::sin(1.5 * M_PI * std::fabs(y)); };
    std::vector<QPointF> profile;
    profile.emplace_back(0.0, -0.5);
    profile.emplace_back(0.5 * radius(-0.5), -0.5);
    const int steps = 60;
    for (int i = 0; i <= steps; ++i) {
        // An even step count puts a point on the neck: i = 30 gives y = 0 and radius 0.06.
        const double y = -0.5 + double(i) / steps;
        profile.emplace_back(radius(y), y);
    }
    profile.emplace_back(0.5 * radius(0.5), 0.5);
    profile.emplace_back(0.0, 0.5);
    return MeshBuilder::revolve(profile, 64);
}
