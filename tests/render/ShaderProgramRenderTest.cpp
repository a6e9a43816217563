#include "render/Material.h"
#include "render/ShaderProgram.h"
#include "render/Camera.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

const int viewSize = 64;

// One colour per cube-map face, all different: -X, +X, -Y, +Y, -Z, +Z.
const FaceColour faceColours[6] = {
    {0, 0, 255},   // -X blue
    {255, 255, 0}, // +X yellow
    {0, 255, 255}, // -Y cyan
    {255, 0, 255}, // +Y magenta
    {0, 255, 0},   // -Z green
    {255, 0, 0},   // +Z red
};
enum Face { XN, XP, YN, YP, ZN, ZP };

// Draws with the real shaders into a small window and reads the middle pixel.
class ShaderProgramRender : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { context = new GLTestContext(viewSize, viewSize); }
    static void TearDownTestSuite()
    {
        delete context;
        context = nullptr;
    }
    void SetUp() override
    {
        context->makeCurrent();
        gl = currentGLFunctions();
        program.reset(new ShaderProgram);
        program->build();
        ASSERT_TRUE(program->isLinked());
        program->bind();
        texture = createUniformCubeMap(faceColours);
    }
    void TearDown() override
    {
        gl->glUseProgram(0);
        gl->glDeleteTextures(1, &texture);
    }

    // Looks from eye at target and draws a large square through target, square
    // to the line of sight, whose vertices all carry the given normal. Returns
    // the colour of the pixel in the middle of the view.
    QRgb drawFacingSquare(const QVector3D& eye, const QVector3D& target, const QVector3D& normal,
                          const Material& material)
    {
        const QVector3D sight = (target - eye).normalized();
        const QVector3D up = std::fabs(sight.y()) > 0.9f ? QVector3D(0, 0, 1) : QVector3D(0, 1, 0);
        Camera camera(nullptr, 60.0f, viewSize, viewSize, 0.1f, 100.0f);
        camera.lookAt(eye, target, up);
        camera.updateWorldMatrix();

        const QVector3D u = QVector3D::crossProduct(sight, up).normalized() * 10.0f;
        const QVector3D v = QVector3D::crossProduct(u, sight).normalized() * 10.0f;
        const QVector3D corners[4] = {target - u - v, target + u - v, target + u + v, target - u + v};
        const QVector3D normals[4] = {normal, normal, normal, normal};

        // A clear colour that no case expects.
        gl->glClearColor(0.3f, 0.3f, 0.3f, 1.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        program->setCamera(camera);
        program->setModelMatrix(QMatrix4x4());
        program->setMaterial(material);
        program->setVertexArray(corners);
        program->setNormalArray(normals);
        program->enableVertexArray();
        program->enableNormalArray();
        gl->glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        program->disableVertexArray();
        program->disableNormalArray();
        return context->pixel(viewSize / 2, viewSize / 2);
    }

    static GLTestContext* context;
    QOpenGLFunctions* gl = nullptr;
    std::unique_ptr<ShaderProgram> program;
    GLuint texture = 0;
};

GLTestContext* ShaderProgramRender::context = nullptr;

// Colour channels as 0..255 floats, compared within rounding and filtering.
void expectColour(QRgb actual, float red, float green, float blue)
{
    const float tolerance = 1.5f;
    EXPECT_NEAR(qRed(actual), red, tolerance) << "red";
    EXPECT_NEAR(qGreen(actual), green, tolerance) << "green";
    EXPECT_NEAR(qBlue(actual), blue, tolerance) << "blue";
}

QVector3D tiltedAboutY(float degrees)
{
    const float radians = degrees * float(M_PI) / 180.0f;
    return QVector3D(std::sin(radians), 0.0f, std::cos(radians));
}

struct CubeMapCase
{
    const char* name;
    QVector3D eye;
    QVector3D target;
    Face expected;
};

struct DiffuseCase
{
    const char* name;
    QColor colour; // invalid: Material(1.0f)
    float tilt;    // degrees between the normal and the light (the view axis)
    float red, green, blue;
};

struct RefractionCase
{
    const char* name;
    float index;
    float tilt;
    float reflectance, transmittance;
    Face reflected, refracted;
    float tint; // 0.1 (1 - |N . light|)
};

} // namespace

// The sky box look samples the direction of the world position, wherever the
// camera stands and whichever way it looks.
TEST_F(ShaderProgramRender, CubeMapMaterialShowsTheFaceOfTheWorldPositionDirection)
{
    const CubeMapCase cases[] = {
        {"from the origin toward -z", {0, 0, 0}, {0, 0, -1}, ZN},
        {"from the origin toward +z", {0, 0, 0}, {0, 0, 1}, ZP},
        {"from the origin toward -x", {0, 0, 0}, {-1, 0, 0}, XN},
        {"from the origin toward +x", {0, 0, 0}, {1, 0, 0}, XP},
        {"from the origin toward -y", {0, 0, 0}, {0, -1, 0}, YN},
        {"from the origin toward +y", {0, 0, 0}, {0, 1, 0}, YP},
        // sight along -x, its mirror image +x, the point itself toward -z
        {"looking across at a point on -z", {5, 0, -1}, {0, 0, -1}, ZN},
        // sight along +z, the point toward -z
        {"looking back at a point on -z", {0, 0, -5}, {0, 0, -1}, ZN},
        // sight along -y, the point toward +z
        {"looking down at a point on +z", {0, 4, 0.5f}, {0, 0, 0.5f}, ZP},
    };
    for (const CubeMapCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QVector3D towardEye = (c.eye - c.target).normalized();
        const QRgb pixel = drawFacingSquare(c.eye, c.target, towardEye, Material());
        const FaceColour& face = faceColours[c.expected];
        expectColour(pixel, face.r, face.g, face.b);
    }
}

// A lit colour is the diffuse colour times |N . light|, the light coming from
// the camera; both sides of a surface are lit alike.
TEST_F(ShaderProgramRender, DiffuseMaterialScalesColourByAbsoluteCosineToLight)
{
    const DiffuseCase cases[] = {
        {"grey facing the light", QColor(128, 128, 128), 0, 128, 128, 128},
        {"grey at 60 degrees", QColor(128, 128, 128), 60, 64, 64, 64},     // 128 cos 60
        {"grey edge-on", QColor(128, 128, 128), 90, 0, 0, 0},               // cos 90 = 0
        {"grey at 120 degrees", QColor(128, 128, 128), 120, 64, 64, 64},   // 128 |cos 120|
        {"grey facing away", QColor(128, 128, 128), 180, 128, 128, 128},   // 128 |cos 180|
        {"orange at 60 degrees", QColor(200, 100, 50), 60, 100, 50, 25},   // halved
        {"unset colour, index one", QColor(), 0, 0, 0, 0},                  // black everywhere
    };
    for (const DiffuseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Material material = c.colour.isValid() ? Material(c.colour) : Material(1.0f);
        const QRgb pixel =
            drawFacingSquare(QVector3D(0, 0, 3), QVector3D(0, 0, 0), tiltedAboutY(c.tilt), material);
        expectColour(pixel, c.red, c.green, c.blue);
    }
}

// Camera at (0, 0, 3) looking at the origin: at the middle pixel the eye
// direction and the light are both +z. The base colour is black, so the
// pixel is 0.9 (R reflected + T refracted) + (0, 0, tint).
TEST_F(ShaderProgramRender, RefractiveMaterialBlendsReflectionAndRefractionByFresnel)
{
    const float q = 0.33f / 2.33f;
    const RefractionCase cases[] = {
        // normal incidence: s ratio -q clamps to 0, p ratio q; reflection +z, refraction -z
        {"water, normal incidence", 1.33f, 0, q * q / 2, (1 + (1 - q) * (1 - q)) / 2, ZP, ZN, 0},
        // normal incidence: p ratio 3/5, R = 0.36/2, T = (1 + 0.16)/2
        {"index 4, normal incidence", 4.0f, 0, 0.18f, 0.58f, ZP, ZN, 0},
        // cos1 = 0.5, eta = 1/4, cos2 = sqrt(1 - 0.75/16) = 0.976281; s ratio < 0;
        // p ratio (2 - 0.976281)/(2 + 0.976281) = 0.343959: R = 0.059154, T = (1 + 0.656041^2)/2;
        // reflection N - I = (0.866, 0, -0.5), refraction -0.851281 N - I/4 = (-0.737, 0, -0.676)
        {"index 4, normal tilted 60 degrees", 4.0f, 60, 0.059154f, 0.715195f, XP, XN, 0.05f},
        // cos1 clamps to 0, both ratios -1 clamp to 0: R = 0, T = 1; reflection -I, refraction
        // 0.659 N - 0.752 I, both toward -z
        {"water, normal facing away", 1.33f, 180, 0.0f, 1.0f, ZN, ZN, 0},
    };
    for (const RefractionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QRgb pixel = drawFacingSquare(QVector3D(0, 0, 3), QVector3D(0, 0, 0),
                                            tiltedAboutY(c.tilt), Material(c.index));
        const FaceColour& r = faceColours[c.reflected];
        const FaceColour& t = faceColours[c.refracted];
        expectColour(pixel, 0.9f * (c.reflectance * r.r + c.transmittance * t.r),
                     0.9f * (c.reflectance * r.g + c.transmittance * t.g),
                     0.9f * (c.reflectance * r.b + c.transmittance * t.b) + 255 * c.tint);
    }
}
