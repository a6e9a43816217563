#include "tests/render/ParticleSpheresFixture.h"

#include <cmath>
#include <string>

// The particle spheres against spheres traced on the CPU: outline, shading
// and coverage, pixel by pixel, through the real shaders.

namespace {

const Material grey(QColor(128, 128, 128));

// How the fluid sits in the world: turned about y, moved and scaled.
struct Placement
{
    float turnDegrees;
    QVector3D shift;
    float scale;
};

QMatrix4x4 worldMatrixOf(const Placement& placement)
{
    QMatrix4x4 world;
    world.translate(placement.shift);
    world.rotate(placement.turnDegrees, 0.0f, 1.0f, 0.0f);
    world.scale(placement.scale);
    return world;
}

struct OutlineCase
{
    const char* name;
    float fieldOfView;
    QVector3D eye;
    QVector3D target;
    Sphere particle; // in the fluid's frame
    Placement placement;
    Sphere expected; // in the world, worked out by hand
    bool ellipse;    // far enough off the axis that no circle will do
};

const Placement still = { 0.0f, QVector3D(0, 0, 0), 1.0f };

const OutlineCase outlineCases[] = {
    { "centred in the view", 60, { 0, 0, 3 }, { 0, 0, 0 }, { { 0, 0, 0 }, 0.5f }, still, { { 0, 0, 0 }, 0.5f }, false },
    // 55 degrees off the axis: the outline is about 1.8 times as long as wide.
    { "near the corner of a wide view", 100, { 0, 0, 0 }, { 0, 0, -1 }, { { 1.5f, 0.9f, -1.2f }, 0.45f }, still,
      { { 1.5f, 0.9f, -1.2f }, 0.45f }, true },
    // At the centre's depth the view reaches 3 tan 30 * 1.5 = 2.6 to the left.
    { "centre just left of the view", 60, { 0, 0, 3 }, { 0, 0, 0 }, { { -2.8f, 0.2f, 0 }, 0.6f }, still,
      { { -2.8f, 0.2f, 0 }, 0.6f }, true },
    // 0.58 from the eye: the tangent cone is 1.1 times as wide as the sphere
    // at the centre's depth.
    { "close to the eye", 60, { 0, 0, 3 }, { 0, 0, 0 }, { { 0.15f, 0.1f, 2.45f }, 0.25f }, still,
      { { 0.15f, 0.1f, 2.45f }, 0.25f }, false },
    // A quarter turn about y takes (x, y, z) to (z, y, -x); then the shift.
    { "fluid turned and moved", 60, { 0, 0, 3 }, { 0, 0, 0 }, { { 0.4f, 0.1f, 0.2f }, 0.35f },
      { 90.0f, QVector3D(0.3f, -0.2f, 0.0f), 1.0f }, { { 0.5f, -0.1f, -0.4f }, 0.35f }, false },
    { "fluid scaled twice", 60, { 0, 0, 3 }, { 0, 0, 0 }, { { 0.2f, -0.1f, 0 }, 0.25f },
      { 0.0f, QVector3D(0, 0, 0), 2.0f }, { { 0.4f, -0.2f, 0 }, 0.5f }, false },
};

// 0 where the pixel's ray hits the sphere in front of the eye, -1 elsewhere.
PixelClasses sphereCover(const SphereView& view, const Sphere& sphere)
{
    return PixelClasses(view, [&](const QVector3D& ray) { return hitDistance(view.eye(), ray, sphere) > 0 ? 0 : -1; });
}

// Settled pixels that a circle about the projected centre, with the radius
// the sphere has at the centre's depth, puts on the wrong side: how far the
// true outline is from that circle.
int pixelsACircleGetsWrong(const SphereView& view, const Sphere& sphere, const PixelClasses& cover)
{
    const QVector3D centre = view.camera.worldMatrix().inverted().map(sphere.centre);
    const double pixelsPerUnit = view.height / (2.0 * std::tan(view.camera.fieldOfView() * M_PI / 360.0));
    const double depth = -centre.z();
    const double cx = view.width / 2.0 + centre.x() / depth * pixelsPerUnit;
    const double cy = view.height / 2.0 - centre.y() / depth * pixelsPerUnit;
    const double radius = sphere.radius / depth * pixelsPerUnit;
    int wrong = 0;
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x) {
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - cy;
            if (cover.settled(x, y))
                wrong += (dx * dx + dy * dy < radius * radius) != (cover.at(x, y) == 0);
        }
    return wrong;
}

// |actual - expected| of the three channels, largest.
float channelError(QRgb actual, float red, float green, float blue)
{
    return std::max({ std::fabs(qRed(actual) - red), std::fabs(qGreen(actual) - green),
                      std::fabs(qBlue(actual) - blue) });
}

} // namespace

TEST_F(ParticleSpheres, OutlineIsTheProjectedSphereWithinAPixel)
{
    for (const OutlineCase& c : outlineCases) {
        SCOPED_TRACE(c.name);
        const SphereView view(width, height, c.fieldOfView, c.eye, c.target);
        const std::vector<QRgb> frame = frameOfSpheres(view, { c.particle }, grey, worldMatrixOf(c.placement));
        const PixelClasses cover = sphereCover(view, c.expected);
        int inside = 0;
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (!cover.settled(x, y))
                    continue;
                const bool expected = cover.at(x, y) == 0;
                const bool drawn = frame[size_t(y * width + x)] != clearColour;
                inside += expected;
                if (drawn != expected && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << (drawn ? "drawn" : "empty");
            }
        EXPECT_EQ(wrong, 0);
        // Enough of the sphere is in view for the case to mean something.
        EXPECT_GE(inside, 80);
        if (c.ellipse) {
            EXPECT_GE(pixelsACircleGetsWrong(view, c.expected, cover), 20);
        }
    }
}

TEST_F(ParticleSpheres, GreySphereIsLitByItsExactNormalAtEveryPixel)
{
    for (const OutlineCase& c : outlineCases) {
        SCOPED_TRACE(c.name);
        const SphereView view(width, height, c.fieldOfView, c.eye, c.target);
        const std::vector<QRgb> frame = frameOfSpheres(view, { c.particle }, grey, worldMatrixOf(c.placement));
        const PixelClasses cover = sphereCover(view, c.expected);
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (!cover.settled(x, y) || cover.at(x, y) != 0)
                    continue;
                const QVector3D ray = view.ray(x, y);
                const QVector3D hit = view.eye() + hitDistance(view.eye(), ray, c.expected) * ray;
                const float shade = expectedGrey((hit - c.expected.centre) / c.expected.radius, view.light());
                const QRgb pixel = frame[size_t(y * width + x)];
                if (channelError(pixel, shade, shade, shade) > 2.0f && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << qPrintable(QColor(pixel).name())
                                  << ", expected grey " << shade;
            }
        EXPECT_EQ(wrong, 0);
    }
    // Facing the camera, the normal is the light: the full 128.
    const SphereView view(width, height, 60, { 0, 0, 3 }, { 0, 0, 0 });
    const std::vector<QRgb> frame = frameOfSpheres(view, { { { 0, 0, 0 }, 0.5f } });
    const QRgb middle = frame[size_t(height / 2 * width + width / 2)];
    EXPECT_LE(channelError(middle, 128, 128, 128), 1.0f) << qPrintable(QColor(middle).name());
}

// Where a pixel's ray meets the sphere, the meshes' program drawing a small
// square tangent to the sphere there sees the same point, normal and eye
// direction: the two must agree on the colour, the reflected and refracted
// sky, or the sky in the direction of the point, whatever the material.
TEST_F(ParticleSpheres, EveryMaterialShowsWhatATangentMeshShowsAtEachPixel)
{
    const struct
    {
        const char* name;
        Material material;
    } looks[] = {
        { "refracting", Material(1.33f) },
        { "sky box", Material() },
        { "orange", Material(QColor(200, 100, 50)) },
    };
    for (int index : { 0, 1 })
        for (const auto& look : looks) {
            const OutlineCase& c = outlineCases[index];
            SCOPED_TRACE(std::string(c.name) + ", " + look.name);
            const SphereView view(width, height, c.fieldOfView, c.eye, c.target);
            const std::vector<QRgb> frame =
                frameOfSpheres(view, { c.particle }, look.material, worldMatrixOf(c.placement));
            const PixelClasses cover = sphereCover(view, c.expected);
            int compared = 0;
            int wrong = 0;
            for (int y = 1; y < height; y += 3)
                for (int x = 1; x < width; x += 3) {
                    if (!cover.settled(x, y) || cover.at(x, y) != 0)
                        continue;
                    const QVector3D ray = view.ray(x, y);
                    const QVector3D hit = view.eye() + hitDistance(view.eye(), ray, c.expected) * ray;
                    const QVector3D normal = ((hit - c.expected.centre) / c.expected.radius).normalized();
                    const QVector3D helper = std::fabs(normal.y()) < 0.9f ? QVector3D(0, 1, 0) : QVector3D(1, 0, 0);
                    const QVector3D across = QVector3D::crossProduct(normal, helper).normalized() * 0.1f;
                    const QVector3D along = QVector3D::crossProduct(normal, across);
                    const QVector3D corners[4] = { hit - across - along, hit + across - along,
                                                   hit + across + along, hit - across + along };
                    clear();
                    drawQuad(meshes, view.camera, look.material, corners, normal);
                    const QRgb mesh = context->pixel(x, y);
                    const QRgb sphere = frame[size_t(y * width + x)];
                    ++compared;
                    if (channelError(sphere, qRed(mesh), qGreen(mesh), qBlue(mesh)) > 3.0f && ++wrong <= 5)
                        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << qPrintable(QColor(sphere).name())
                                      << ", the mesh shows " << qPrintable(QColor(mesh).name());
                }
            EXPECT_EQ(wrong, 0);
            EXPECT_GE(compared, 30);
        }
}

namespace {

struct FillCase
{
    const char* name;
    QVector3D eye;
    QVector3D target;
    float nearPlane;
};

} // namespace

// Zoomed in until the unit sphere fills the view, every pixel still shows
// it, lit by its normal there. Where the near plane cuts the front away,
// the inside of the far side shows, as it did on a clipped mesh.
TEST_F(ParticleSpheres, SphereFillingTheViewIsDrawnWhole)
{
    const Sphere unit = { { 0, 0, 0 }, 1.0f };
    const FillCase cases[] = {
        { "eye 0.02 from the surface, looking at the centre", { 0, 0, 1.02f }, { 0, 0, 0 }, 0.01f },
        // atan(0.5 / 1.05) = 25 degrees
        { "eye 0.05 from the surface, looking 25 degrees aside", { 0, 0, 1.05f }, { 0.5f, 0, 0 }, 0.01f },
        { "near plane 0.3 away, surface 0.1 away", { 0, 0, 1.1f }, { 0, 0, 0 }, 0.3f },
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SphereView view(width, height, 60, c.eye, c.target, QVector3D(0, 1, 0), c.nearPlane);
        const std::vector<QRgb> frame = frameOfSpheres(view, { unit });
        const QVector3D forward = -view.light();
        // 0: the front shows; 1: the near plane cut the front, the far side shows.
        const PixelClasses side(view, [&](const QVector3D& ray) {
            const float t = hitDistance(view.eye(), ray, unit);
            if (t < 0)
                return -1;
            return t * QVector3D::dotProduct(ray, forward) < c.nearPlane ? 1 : 0;
        });
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                ASSERT_NE(side.at(x, y), -1) << "the sphere does not fill the view";
                if (!side.settled(x, y))
                    continue;
                const QVector3D ray = view.ray(x, y);
                const QVector3D hit = view.eye() + hitDistance(view.eye(), ray, unit, side.at(x, y) == 1) * ray;
                const float shade = expectedGrey(hit, view.light());
                const QRgb pixel = frame[size_t(y * width + x)];
                if (channelError(pixel, shade, shade, shade) > 2.0f && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << qPrintable(QColor(pixel).name())
                                  << ", expected grey " << shade;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(ParticleSpheres, EyeInsideASphereDrawsNothingOfIt)
{
    const SphereView view(width, height, 60, { 0, 0, 0.5f }, { 0, 0, 0 });
    const std::vector<QRgb> frame = frameOfSpheres(view, { { { 0, 0, 0 }, 1.0f } });
    int drawn = 0;
    for (QRgb pixel : frame)
        drawn += pixel != clearColour;
    EXPECT_EQ(drawn, 0);
}
