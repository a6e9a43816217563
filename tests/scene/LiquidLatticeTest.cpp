#include "scene/LiquidLattice.h"

#include "Geometry/Cube.h"
#include "Geometry/Cylinder.h"
#include "Geometry/PlacedShape.h"
#include "Geometry/Sphere.h"
#include "render/Material.h"
#include "scene/LiquidRegion.h"
#include "scene/ShapeDescription.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>

namespace {

const QVector3D down(0.0f, -9.81f, 0.0f);

// The unit cube as the container, with one box [-0.5, -0.5, -0.5] to
// [-0.1, 0.3, -0.1]: 0.4 x 0.8 x 0.4 m, 8 x 16 x 8 cells of 0.05 m.
struct BoxScene
{
    Cube cube;
    PlacedShape container { &cube, QMatrix4x4() };
    std::vector<PlacedShape> obstacles;
    LiquidRegion region { container, obstacles, 1.0f,
                          { BoundingBox(QVector3D(-0.5f, -0.5f, -0.5f), QVector3D(-0.1f, 0.3f, -0.1f)) } };
};

// The site a point was jittered from, on the lattice of `spacing` whose
// cells start at `corner`: the nearest cell centre.
QVector3D siteOf(const QVector3D& p, const QVector3D& corner, double spacing)
{
    QVector3D site;
    for (int a = 0; a < 3; ++a)
        site[a] = float(double(corner[a]) + (std::floor((double(p[a]) - double(corner[a])) / spacing) + 0.5) * spacing);
    return site;
}

// How many points lie in each layer, by the layer's index along `axis`.
std::map<int, int> layers(const QVector<QVector3D>& points, int axis, float corner, double spacing)
{
    std::map<int, int> count;
    for (const QVector3D& p : points)
        ++count[int(std::floor((double(p[axis]) - double(corner)) / spacing))];
    return count;
}

} // namespace

TEST(LiquidLattice, BoxOfWholeSpacingsHoldsTheCountOnCellCentresJitteredByAtMostOnePerCent)
{
    BoxScene scene;
    // 1024 particles in 0.128 m^3: spacing (0.128 / 1024)^(1/3) = 0.05.
    std::srand(3);
    const LiquidLattice::Layout layout = LiquidLattice(scene.region, down).layout(1024, 0.128);
    ASSERT_EQ(layout.points.size(), 1024);
    EXPECT_NEAR(layout.spacing, 0.05, 1e-9);
    EXPECT_EQ(layout.stacked, 0);
    double largest = 0.0;
    std::vector<QVector3D> sites;
    for (const QVector3D& p : layout.points) {
        const QVector3D site = siteOf(p, QVector3D(-0.5f, -0.5f, -0.5f), 0.05);
        largest = std::max(largest, double((p - site).length()));
        sites.push_back(site);
        EXPECT_TRUE(scene.region.contains(p));
    }
    EXPECT_LE(largest, 0.01 * 0.05 * 1.0001);
    // The jitter is there: some point moved by more than half its reach on
    // one axis would give at least 0.5 0.01 0.05 / sqrt(3).
    EXPECT_GT(largest, 0.5 * 0.01 * 0.05 / std::sqrt(3.0));
    // One point per site.
    std::sort(sites.begin(), sites.end(), [](const QVector3D& a, const QVector3D& b) {
        return std::make_tuple(a.x(), a.y(), a.z()) < std::make_tuple(b.x(), b.y(), b.z());
    });
    EXPECT_EQ(std::unique(sites.begin(), sites.end()) - sites.begin(), 1024);
}

TEST(LiquidLattice, MoreSitesThanParticlesLeavesThePartLayerOnTop)
{
    // 1000 particles of 0.05^3 m^3 in the 1024 sites: 15 full layers of
    // 8 x 8 = 64 (960) and 40 in the top one, against gravity whichever way
    // it points.
    struct Case { QVector3D gravity; int axis; int top; };
    const Case cases[] = {
        { QVector3D(0, -9.81f, 0), 1, 15 },   // up +y: the 16th layer of y
        { QVector3D(0, 9.81f, 0), 1, 0 },     // up -y: the lowest layer of y is the top
        { QVector3D(3, -1, 0), 0, 0 },        // mostly +x: up is -x, 8 layers of 128
    };
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        BoxScene scene;
        std::srand(1);
        const LiquidLattice::Layout layout = LiquidLattice(scene.region, cases[n].gravity).layout(1000, 0.125);
        ASSERT_EQ(layout.points.size(), 1000) << "case " << n;
        const std::map<int, int> count = layers(layout.points, cases[n].axis, -0.5f, 0.05);
        const int perLayer = cases[n].axis == 1 ? 64 : 128;
        const int full = 1000 / perLayer;
        EXPECT_EQ(int(count.size()), full + 1) << "case " << n;
        for (const auto& layer : count)
            EXPECT_EQ(layer.second, layer.first == cases[n].top ? 1000 - full * perLayer : perLayer)
                << "case " << n << " layer " << layer.first;
    }
}

TEST(LiquidLattice, FewerSitesThanParticlesStacksTheRestAboveTheRegion)
{
    BoxScene scene;
    // 1100 particles of 0.05^3: 76 more than the box's 1024 sites, over its
    // floor of 64 columns: a full layer above its top, at y = -0.5 + 16.5
    // 0.05 = 0.325, and 12 in the next, at 0.375.
    std::srand(1);
    const LiquidLattice::Layout layout = LiquidLattice(scene.region, down).layout(1100, 1100 * 0.000125);
    ASSERT_EQ(layout.points.size(), 1100);
    EXPECT_NEAR(layout.spacing, 0.05, 1e-9);
    EXPECT_EQ(layout.stacked, 76);
    std::map<int, int> above;
    for (const QVector3D& p : layout.points) {
        if (p.y() <= 0.3f)
            continue;
        ++above[int(std::lround((p.y() - 0.325f) / 0.05f))];
        EXPECT_NEAR(std::remainder(double(p.y()) - 0.325, 0.05), 0.0, 0.001);
        EXPECT_LT(p.x(), -0.1f);
        EXPECT_LT(p.z(), -0.1f);
    }
    EXPECT_EQ(above, (std::map<int, int> { { 0, 64 }, { 1, 12 } }));
}

TEST(LiquidLattice, FullContainerShrinksTheSpacingUntilTheCountFits)
{
    // 1.5 m^3 in the unit cube: the rest spacing (0.0015)^(1/3) = 0.1145
    // fits 9 per axis (729); nothing above. A spacing that fits 10 cell
    // centres per axis lies between 0.1 and 1 / 9.5.
    Cube cube;
    const PlacedShape container(&cube, QMatrix4x4());
    const std::vector<PlacedShape> obstacles;
    const LiquidRegion region(container, obstacles, 1.0f, {});
    std::srand(1);
    const LiquidLattice::Layout layout = LiquidLattice(region, down).layout(1000, 1.5);
    ASSERT_EQ(layout.points.size(), 1000);
    EXPECT_GE(layout.spacing, 0.1);
    EXPECT_LE(layout.spacing, 1.0 / 9.5);
    for (const QVector3D& p : layout.points)
        EXPECT_TRUE(cube.contains(p));
}

TEST(LiquidLattice, NeverOutsideTheContainerNorInAnObstacleAndTheSameFromTheSameSeed)
{
    // A sphere half full with a post through it, placed as a scene would.
    Sphere sphere;
    Cylinder post;
    ShapeDescription postPlace;
    postPlace.scale = QVector3D(0.15f, 1.0f, 0.15f);
    postPlace.rotation = QVector3D(0, 0, 25);
    const PlacedShape container(&sphere, QMatrix4x4());
    const std::vector<PlacedShape> obstacles { PlacedShape(&post, postPlace.placement()) };
    const LiquidRegion region(container, obstacles, 0.5f, {});
    const double volume = region.estimate().volume;
    auto layout = [&](unsigned seed) {
        std::srand(seed);
        return LiquidLattice(region, down, LiquidLattice::wallClearance).layout(3000, volume).points;
    };
    const QVector<QVector3D> points = layout(9);
    ASSERT_EQ(points.size(), 3000);
    // With the clearance a liquid held by walls of particles takes, nor
    // closer than 0.4 spacings to either wall (the clearance is looked for
    // along 14 directions, and the jitter moves a point a little): the
    // sphere's radius is 0.5, the post's 0.075 about its axis.
    const double spacing = std::cbrt(volume / 3000.0), clear = 0.4 * spacing;
    const QMatrix4x4 intoPost = postPlace.placement().inverted();
    for (int i = 0; i < points.size(); ++i) {
        EXPECT_TRUE(sphere.contains(points[i])) << "point " << i;
        EXPECT_FALSE(obstacles[0].contains(points[i])) << "point " << i;
        EXPECT_LE(double(points[i].length()), 0.5 - clear) << "point " << i;
        const QVector3D local = intoPost.map(points[i]);
        EXPECT_GE(0.15 * std::hypot(double(local.x()), double(local.z())), 0.075 - 1e-6 + clear) << "point " << i;
    }
    EXPECT_EQ(points, layout(9));
    EXPECT_NE(points, layout(10));
}
