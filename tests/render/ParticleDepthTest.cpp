#include "tests/render/ParticleSpheresFixture.h"

#include <cmath>

// Particle spheres write the depth of the point they show, so they hide and
// cut each other, and the meshes, as solid spheres do.

namespace {

const Material grey(QColor(128, 128, 128));

float channelError(QRgb actual, float red, float green, float blue)
{
    return std::max({ std::fabs(qRed(actual) - red), std::fabs(qGreen(actual) - green),
                      std::fabs(qBlue(actual) - blue) });
}

// Distance along the ray to the nearer hit of each sphere, -1 for a miss.
std::vector<float> hits(const SphereView& view, const QVector3D& ray, const std::vector<Sphere>& spheres)
{
    std::vector<float> t;
    for (const Sphere& sphere : spheres)
        t.push_back(hitDistance(view.eye(), ray, sphere));
    return t;
}

// Pixels where sphere `winner` shows with the other sphere behind it, and
// whose shade would differ visibly had the other won; and of those, the
// ones within two pixels of a pixel the other sphere wins.
struct Contest
{
    int behind = 0;
    int nearCurve = 0;
};

} // namespace

TEST_F(ParticleSpheres, OverlappingSpheresHideAndCutEachOtherAsSolids)
{
    const SphereView view(width, height, 45, { 0, 0.4f, 3 }, { 0, 0, 0 });
    const std::vector<Sphere> pair = { { { -0.3f, -0.1f, 0 }, 0.55f }, { { 0.25f, 0.15f, 0.15f }, 0.4f } };
    const PixelClasses shown(view, [&](const QVector3D& ray) {
        const std::vector<float> t = hits(view, ray, pair);
        if (t[0] < 0 && t[1] < 0)
            return -1;
        return t[1] < 0 || (t[0] >= 0 && t[0] < t[1]) ? 0 : 1;
    });
    // The order of the particles in the array must not matter.
    for (bool reversed : { false, true }) {
        SCOPED_TRACE(reversed ? "second sphere drawn first" : "first sphere drawn first");
        const std::vector<Sphere> drawn = reversed ? std::vector<Sphere> { pair[1], pair[0] } : pair;
        const std::vector<QRgb> frame = frameOfSpheres(view, drawn);
        Contest contests[2];
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (!shown.settled(x, y))
                    continue;
                const QRgb pixel = frame[size_t(y * width + x)];
                const int winner = shown.at(x, y);
                if (winner < 0) {
                    if (pixel != clearColour && ++wrong <= 5)
                        ADD_FAILURE() << "pixel (" << x << ", " << y << ") should be empty";
                    continue;
                }
                const QVector3D ray = view.ray(x, y);
                const std::vector<float> t = hits(view, ray, pair);
                const QVector3D hit = view.eye() + t[size_t(winner)] * ray;
                const Sphere& sphere = pair[size_t(winner)];
                const float shade = expectedGrey((hit - sphere.centre) / sphere.radius, view.light());
                if (channelError(pixel, shade, shade, shade) > 2.0f && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << qPrintable(QColor(pixel).name())
                                  << ", expected grey " << shade << " of sphere " << winner;

                const int loser = 1 - winner;
                if (t[size_t(loser)] < 0)
                    continue;
                const Sphere& other = pair[size_t(loser)];
                const QVector3D otherHit = view.eye() + t[size_t(loser)] * ray;
                if (std::fabs(expectedGrey((otherHit - other.centre) / other.radius, view.light()) - shade) < 8.0f)
                    continue;
                ++contests[winner].behind;
                bool nearCurve = false;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        nearCurve = nearCurve || shown.at(x + dx, y + dy) == loser;
                contests[winner].nearCurve += nearCurve;
            }
        EXPECT_EQ(wrong, 0);
        // Each sphere hides the other somewhere, up to where they cut each
        // other, and shades that tell which one shows were checked there.
        for (int s = 0; s < 2; ++s) {
            EXPECT_GE(contests[s].behind, 30) << "sphere " << s;
            EXPECT_GE(contests[s].nearCurve, 8) << "sphere " << s;
        }
    }
}

// A flat square through the sphere's centre, tilted away from the camera,
// drawn by the meshes' program: half the sphere stands in front of it.
TEST_F(ParticleSpheres, SphereAndMeshHideEachOtherByDepth)
{
    const SphereView view(width, height, 45, { 0, 0.3f, 3 }, { 0, 0, 0 });
    const Sphere sphere = { { 0, 0, 0 }, 0.6f };
    const QVector3D planeNormal(0.8f, 0.0f, 0.6f);
    const QColor red(200, 40, 40);
    // The square reaches 5 from the origin; the view sees only its middle.
    const QVector3D u(0, 5, 0);
    const QVector3D v = QVector3D::crossProduct(planeNormal, u);
    const QVector3D corners[4] = { -u - v, u - v, u + v, -u + v };
    const PixelClasses shown(view, [&](const QVector3D& ray) {
        // The plane through the origin: eye + t ray with (eye + t ray) . n = 0.
        const float plane = -QVector3D::dotProduct(view.eye(), planeNormal) / QVector3D::dotProduct(ray, planeNormal);
        const float t = hitDistance(view.eye(), ray, sphere);
        if (t >= 0 && (plane < 0 || t < plane))
            return 0;
        const QVector3D onPlane = view.eye() + plane * ray;
        const bool onSquare = plane > 0 && std::fabs(QVector3D::dotProduct(onPlane, u)) <= 25.0f
            && std::fabs(QVector3D::dotProduct(onPlane, v)) <= 25.0f;
        return onSquare ? 1 : -1;
    });
    auto drawPlane = [&] { drawQuad(meshes, view.camera, Material(red), corners, planeNormal); };
    for (bool planeFirst : { true, false }) {
        SCOPED_TRACE(planeFirst ? "plane drawn first" : "sphere drawn first");
        clear();
        if (planeFirst)
            drawPlane();
        drawSpheres(view, { sphere }, grey);
        if (!planeFirst)
            drawPlane();
        const std::vector<QRgb> frame = readFrame(width, height);
        int counts[3] = { 0, 0, 0 };
        int wrong = 0;
        const float planeShade = std::fabs(QVector3D::dotProduct(planeNormal, view.light()));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (!shown.settled(x, y))
                    continue;
                const QRgb pixel = frame[size_t(y * width + x)];
                float r = red.red() * planeShade;
                float g = red.green() * planeShade;
                float b = red.blue() * planeShade;
                if (shown.at(x, y) == 0) {
                    const QVector3D ray = view.ray(x, y);
                    const QVector3D hit = view.eye() + hitDistance(view.eye(), ray, sphere) * ray;
                    r = g = b = expectedGrey((hit - sphere.centre) / sphere.radius, view.light());
                }
                ++counts[shown.at(x, y) + 1];
                const bool right = shown.at(x, y) < 0 ? pixel == clearColour : channelError(pixel, r, g, b) <= 2.0f;
                if (!right && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << qPrintable(QColor(pixel).name())
                                  << ", expected " << (shown.at(x, y) == 0 ? "the sphere" : "the plane");
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GE(counts[1], 200) << "sphere pixels";
        EXPECT_GE(counts[2], 200) << "plane pixels";
    }
}
