#include "tests/render/ParticleSpheresFixture.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>

// Small spheres in the view are drawn as points, the others as squares.
// Both trace the exact sphere through every pixel, so a sphere drawn either
// way covers the same pixels in the same colours; and each sphere is sent
// down the path that can show it.

namespace {

// The largest side a point may have here: the driver's largest point, for
// no figure the renderer is given may exceed it.
float largestDriverPoint()
{
    GLfloat range[2] = { 1.0f, 1.0f };
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
    return range[1];
}

struct SpriteCase
{
    const char* name;
    float fieldOfView;
    QVector3D eye;
    QVector3D target;
    std::vector<Sphere> spheres;
};

void PrintTo(const SpriteCase& c, std::ostream* out)
{
    *out << c.name;
}

// Spheres from a few to about forty pixels across, overlapping one another,
// near the middle and near the edges of a 120 x 80 view.
const SpriteCase spriteCases[] = {
    { "one small sphere", 60, { 0, 0, 3 }, { 0, 0, 0 }, { { { 0.1f, -0.1f, 0 }, 0.25f } } },
    { "overlapping spheres", 45, { 0.5f, 1.5f, 2.5f }, { 0, 0, 0 },
      { { { 0, 0, 0 }, 0.3f }, { { 0.2f, 0.1f, 0.25f }, 0.2f }, { { -0.25f, 0, 0.1f }, 0.15f } } },
    { "near the edges of a wide view", 90, { 0, 0, 2 }, { 0, 0, 0 },
      { { { -1.6f, 0.8f, 0 }, 0.2f }, { { 1.5f, -0.7f, 0.3f }, 0.25f }, { { 0, 0, -0.5f }, 0.05f } } },
    { "a row seen from aside", 30, { 3, 0.4f, 0.5f }, { 0, 0, 0 },
      { { { 0, 0, -0.6f }, 0.1f }, { { 0, 0, -0.3f }, 0.1f }, { { 0, 0, 0 }, 0.1f }, { { 0, 0, 0.3f }, 0.1f } } },
};

class Sprites : public ParticleSpheres, public ::testing::WithParamInterface<SpriteCase>
{
};

// The nearest sphere the ray from the eye meets, or -1.
int nearestSphere(const SphereView& view, const std::vector<Sphere>& spheres, const QVector3D& ray)
{
    int nearest = -1;
    float distance = 0.0f;
    for (size_t k = 0; k < spheres.size(); ++k) {
        const float t = hitDistance(view.eye(), ray, spheres[k]);
        if (t > 0.0f && (nearest < 0 || t < distance)) {
            nearest = int(k);
            distance = t;
        }
    }
    return nearest;
}

int largestChannelDifference(QRgb a, QRgb b)
{
    return std::max({ std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)) });
}

} // namespace

TEST_P(Sprites, PointsShowWhatSquaresShow)
{
    const SpriteCase& c = GetParam();
    const SphereView view(width, height, c.fieldOfView, c.eye, c.target);
    const Material looks[] = { Material(QColor(128, 128, 128)), Material(1.33f), Material() };
    const PixelClasses cover(view, [&](const QVector3D& ray) { return nearestSphere(view, c.spheres, ray); });
    for (size_t look = 0; look < sizeof(looks) / sizeof(looks[0]); ++look) {
        renderer.setLargestPoint(largestDriverPoint());
        const std::vector<QRgb> points = frameOfSpheres(view, c.spheres, looks[look]);
        ASSERT_EQ(renderer.pointsDrawn(), int(c.spheres.size())) << c.name << ", look " << look;
        renderer.setLargestPoint(0.0f);
        const std::vector<QRgb> squares = frameOfSpheres(view, c.spheres, looks[look]);
        ASSERT_EQ(renderer.squaresDrawn(), int(c.spheres.size())) << c.name << ", look " << look;

        // Every pixel whose neighbours show what it shows must agree: drawn
        // or not, and within a few levels of colour where drawn.
        int shown = 0;
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (!cover.settled(x, y))
                    continue;
                const QRgb point = points[size_t(y * width + x)];
                const QRgb square = squares[size_t(y * width + x)];
                const bool expected = cover.at(x, y) >= 0;
                shown += expected;
                const bool agree = (point != clearColour) == expected && (square != clearColour) == expected
                    && (!expected || largestChannelDifference(point, square) <= 3);
                if (!agree && ++wrong <= 5)
                    ADD_FAILURE() << c.name << ", look " << look << ": pixel (" << x << ", " << y << ") is "
                                  << qPrintable(QColor(point).name()) << " as a point, "
                                  << qPrintable(QColor(square).name()) << " as a square";
            }
        EXPECT_EQ(wrong, 0) << c.name << ", look " << look;
        // The spheres cover enough pixels for the comparison to mean something.
        EXPECT_GE(shown, 30) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Views, Sprites, ::testing::ValuesIn(spriteCases));

namespace {

struct RouteCase
{
    const char* name;
    QVector3D eye;
    Sphere sphere;
    int points;
    int squares;
};

void PrintTo(const RouteCase& c, std::ostream* out)
{
    *out << c.name;
}

// Seen from the given eye towards -z with a 60 degree view (near plane 0.1):
// at distance 3 the view reaches 1.73 up and 2.6 sideways.
const RouteCase routeCases[] = {
    { "small, in the middle", { 0, 0, 3 }, { { 0, 0, 0 }, 0.05f }, 1, 0 },
    { "centre just left of the view, edge in it", { 0, 0, 3 }, { { -2.75f, 0, 0 }, 0.3f }, 0, 1 },
    { "centre just above the view, edge in it", { 0, 0, 3 }, { { 0, 1.85f, 0 }, 0.3f }, 0, 1 },
    { "cut by the near plane", { 0, 0, 0.2f }, { { 0, 0, 0 }, 0.15f }, 0, 1 },
    // 71 degrees across from 10.6 away: about 400 pixels, more than any
    // driver's point, with its front 0.6 beyond the eye.
    { "larger on screen than any point", { 0, 0, 10.6f }, { { 0, 0, 0 }, 10.0f }, 0, 1 },
    { "wholly left of the view", { 0, 0, 3 }, { { -4, 0, 0 }, 0.3f }, 0, 0 },
    { "behind the eye", { 0, 0, 3 }, { { 0, 0, 5 }, 0.3f }, 0, 0 },
    { "around the eye", { 0, 0, 3 }, { { 0, 0, 2.9f }, 0.5f }, 0, 0 },
};

class Routes : public ParticleSpheres, public ::testing::WithParamInterface<RouteCase>
{
};

} // namespace

TEST_P(Routes, EachSphereTakesThePathThatCanShowIt)
{
    const RouteCase& c = GetParam();
    const SphereView view(width, height, 60, c.eye, c.eye - QVector3D(0, 0, 1));
    // Points as large as the driver allows, so that only what a point
    // cannot show makes a square.
    renderer.setLargestPoint(1e6f);
    const std::vector<QRgb> frame = frameOfSpheres(view, { c.sphere });
    EXPECT_EQ(renderer.pointsDrawn(), c.points) << c.name;
    EXPECT_EQ(renderer.squaresDrawn(), c.squares) << c.name;
    // What is drawn shows: a sphere reaching into the view colours pixels.
    const long drawn = std::count_if(frame.begin(), frame.end(), [&](QRgb pixel) { return pixel != clearColour; });
    const bool inView = c.points + c.squares > 0 && c.name != std::string("around the eye");
    EXPECT_EQ(drawn > 0, inView) << c.name << ": " << drawn << " pixels drawn";
}

INSTANTIATE_TEST_SUITE_P(Cases, Routes, ::testing::ValuesIn(routeCases));

TEST_F(ParticleSpheres, NoPointIsLargerThanTheDriverAllowsNorThanTheRendererIsTold)
{
    // About 31 pixels across in a 60 degree view 80 pixels high:
    // 0.65 / 3 / tan 30 of the half height, 40 pixels, on either side.
    const SphereView view(width, height, 60, { 0, 0, 3 }, { 0, 0, 0 });
    const std::vector<Sphere> sphere = { { { 0, 0, 0 }, 0.65f } };
    const struct
    {
        float limit;
        int points;
    } limits[] = { { 1e6f, 1 }, { 50.0f, 1 }, { 20.0f, 0 }, { 0.0f, 0 } };
    for (const auto& limit : limits) {
        renderer.setLargestPoint(limit.limit);
        frameOfSpheres(view, sphere);
        EXPECT_EQ(renderer.pointsDrawn(), limit.points) << "largest point " << limit.limit;
        EXPECT_EQ(renderer.squaresDrawn(), 1 - limit.points) << "largest point " << limit.limit;
    }
    // Told no limit, a sphere whose point would exceed the driver's largest
    // is a square. From 5.6 away, a sphere of radius 5 spans about 1.8 of
    // the view's heights of 80 pixels on either side of its centre: more
    // than 280 pixels, with its front well beyond the near plane.
    ASSERT_LT(largestDriverPoint(), 280.0f);
    renderer.setLargestPoint(1e6f);
    const SphereView close(width, height, 60, { 0, 0, 5.6f }, { 0, 0, 0 });
    frameOfSpheres(close, { { { 0, 0, 0 }, 5.0f } });
    EXPECT_EQ(renderer.pointsDrawn(), 0);
    EXPECT_EQ(renderer.squaresDrawn(), 1);
}

namespace {

struct BlockCase
{
    const char* name;
    QVector3D eye;
    Material look;
};

void PrintTo(const BlockCase& c, std::ostream* out)
{
    *out << c.name;
}

// A block of 6 x 6 x 6 spheres about nine pixels across, each overlapping
// its neighbours and shifted a little at random, seen from a corner, from a
// face and from below.
const BlockCase blockCases[] = {
    { "grey from a corner", { 2.5f, 2.0f, 3.0f }, Material(QColor(128, 128, 128)) },
    { "refracting from a face", { 0.0f, 0.2f, 4.2f }, Material(1.33f) },
    { "sky from below", { 0.5f, -3.5f, 2.5f }, Material() },
};

class HiddenSpheres : public ParticleSpheres, public ::testing::WithParamInterface<BlockCase>
{
};

} // namespace

TEST_P(HiddenSpheres, LeavingThemOutChangesNoPixel)
{
    const BlockCase& c = GetParam();
    std::vector<Sphere> block;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> shift(-0.03f, 0.03f);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            for (int k = 0; k < 6; ++k) {
                const QVector3D jitter(shift(random), shift(random), shift(random));
                block.push_back({ QVector3D(float(i), float(j), float(k)) * 0.3f - QVector3D(0.75f, 0.75f, 0.75f) + jitter,
                                  0.25f });
            }
    const SphereView view(width, height, 60, c.eye, { 0, 0, 0 });
    renderer.setOcclusionCulling(false);
    const std::vector<QRgb> whole = frameOfSpheres(view, block, c.look);
    ASSERT_EQ(renderer.pointsDrawn(), int(block.size())) << c.name;
    ASSERT_EQ(renderer.hiddenPoints(), 0) << c.name;
    renderer.setOcclusionCulling(true);
    const std::vector<QRgb> culled = frameOfSpheres(view, block, c.look);
    // Spheres inside the block are hidden, and some are left out.
    EXPECT_GE(renderer.hiddenPoints(), int(block.size()) / 8) << c.name;
    EXPECT_EQ(renderer.pointsDrawn() + renderer.hiddenPoints(), int(block.size())) << c.name;
    int differ = 0;
    for (size_t n = 0; n < whole.size(); ++n)
        if (whole[n] != culled[n] && ++differ <= 5)
            ADD_FAILURE() << c.name << ": pixel (" << n % size_t(width) << ", " << n / size_t(width) << ") is "
                          << qPrintable(QColor(culled[n]).name()) << " instead of "
                          << qPrintable(QColor(whole[n]).name());
    EXPECT_EQ(differ, 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Blocks, HiddenSpheres, ::testing::ValuesIn(blockCases));
