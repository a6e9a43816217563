/*
 * Draws a fluid of one particle into a small offscreen view and judges the result by reading
 * single pixels back and by querying GL and node state. The fixture builds the context, the
 * program, the fluid, its surface and the node in that order, and render() then draws one frame
 * from a fixed camera. Tests change the particle, the node's mode or the fluid's frame between
 * calls to render(), and compare pixels with the background colour that the last call recorded.
 */
#include "tests/fluid/FluidTestSupport.h"

#include "Geometry/Cube.h"
#include "render/Camera.h"
#include "render/FluidNode.h"
#include "render/ShaderProgram.h"
#include "render/ShapeNode.h"
#include "surface/FluidSurface.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <cmath>

namespace {

const int viewSize = 64;

// Draws a one-particle cube fluid (the whole 1.5 rho0 in one particle:
// volume 1.5, sphere radius 0.71) seen from (0, 0, 1.5) into a small window.
class FluidDraw : public ::testing::Test
{
protected:
    // The context must be current before its functions are fetched and the program is built. The
    // node takes references to the fluid and the surface, so both have to exist first.
    void SetUp() override
    {
        context.makeCurrent();
        gl = QOpenGLContext::currentContext()->functions();
        program.build();
        ASSERT_TRUE(program.isLinked());
        program.bind();
        FluidSetup setup;
        setup.particleCount = 1;
        fluid = makeFluid(&cube, setup);
        fluid->placeParticle(0, QVector3D(0, 0, 0), QVector3D(0, 0, 0));
        surface = std::make_unique<FluidSurface>(*fluid, parametersOf(setup).surfaceCells);
        node = std::make_unique<FluidNode>(nullptr, *fluid, *surface);
    }

    // Updates the node's world matrix before each draw, so a frame moved since the last call takes
    // effect.
    void render()
    {
        Camera camera(nullptr, 60.0f, viewSize, viewSize, 0.01f, 100.0f);
        camera.lookAt(QVector3D(0, 0, 1.5f), QVector3D(0, 0, 0), QVector3D(0, 1, 0));
        camera.updateWorldMatrix();
        gl->glClearColor(0.3f, 0.3f, 0.3f, 1.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Read back after the clear and before the draw, because 0.3 * 255 = 76.5 may be stored as
        // 76 or 77. Comparing with the stored value makes the pixel tests exact.
        clearColour = context.pixel(viewSize / 2, viewSize / 2);
        program.setCamera(camera);
        node->updateWorldMatrix();
        node->draw(&program);
        gl->glFinish();
    }

    // Members are destroyed in reverse order: node, surface and fluid go before the cube the fluid
    // was made from, and the context goes last.
    GLTestContext context { viewSize, viewSize };
    QOpenGLFunctions* gl = nullptr;
    ShaderProgram program;
    Cube cube;
    std::unique_ptr<SPH> fluid;
    std::unique_ptr<FluidSurface> surface;
    std::unique_ptr<FluidNode> node;
    QRgb clearColour = 0;
};

} // namespace

// The particle renderer is built by the first draw, not by the node's constructor. The corner
// pixel stays clear because the sphere reaches about 30 pixels from the middle, and the corner is
// over 40 away.
TEST_F(FluidDraw, ParticleModeDrawsEachParticleAsASphere)
{
    EXPECT_FALSE(node->particleRenderer().isBuilt());
    render();
    EXPECT_TRUE(node->particleRenderer().isBuilt());
    EXPECT_EQ(node->particleRenderer().capacity(), 1);
    EXPECT_NE(context.pixel(viewSize / 2, viewSize / 2), clearColour);
    EXPECT_EQ(context.pixel(1, 1), clearColour);
    // The sphere follows its particle out of the view, and the fluid's node.
    fluid->placeParticle(0, QVector3D(5, 0, 0), QVector3D(0, 0, 0));
    render();
    EXPECT_EQ(context.pixel(viewSize / 2, viewSize / 2), clearColour);
    // The particle stays at x = 5 in the fluid's own space; moving the frame by -5 brings it back
    // to the world origin.
    fluid->frame().translate(-5.0f, 0.0f, 0.0f);
    render();
    EXPECT_NE(context.pixel(viewSize / 2, viewSize / 2), clearColour);
}

// On the middle row the sphere of radius r, seen from distance d, reaches
// tan(asin(r / d)) / tan(30 degrees) of the half width from the middle.
TEST_F(FluidDraw, ParticleIsTheSphereOfItsVolume)
{
    for (float volume : { 0.75f, 0.3f, 0.1f }) {
        fluid->particleStore()[0].volume = volume;
        render();
        const double r = ParticleStore::radiusOfVolume(volume);
        // For volume 0.75, r is about 0.564 and reach about 22.5 pixels. Columns 12 and 52 must
        // then be covered and columns 8 and 56 clear, the 1.5 pixel margin absorbing rasterisation
        // at the rim.
        const double reach = std::tan(std::asin(r / 1.5)) / std::tan(M_PI / 6) * (viewSize / 2);
        const int y = viewSize / 2;
        EXPECT_NE(context.pixel(int(viewSize / 2 + reach - 1.5), y), clearColour) << "volume " << volume;
        EXPECT_EQ(context.pixel(int(std::ceil(viewSize / 2 + reach + 1.5)), y), clearColour) << "volume " << volume;
        EXPECT_NE(context.pixel(int(std::ceil(viewSize / 2 - reach + 1.5)), y), clearColour) << "volume " << volume;
        EXPECT_EQ(context.pixel(int(viewSize / 2 - reach - 1.5), y), clearColour) << "volume " << volume;
    }
}

// What follows the fluid in the frame is drawn by the meshes' program, with
// no attribute array left switched on.
TEST_F(FluidDraw, ParticleModeLeavesTheMeshesProgramBound)
{
    render();
    GLint current = 0;
    gl->glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(GLuint(current), program.programId());
    GLint attributes = 0;
    gl->glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    for (int i = 0; i < attributes; ++i) {
        // Starts at 1 so that a query that writes nothing fails the check.
        GLint enabled = 1;
        gl->glGetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(enabled, 0) << "attribute " << i;
    }
}

// The mode is switched before the first frame, so a particle renderer found afterwards could only
// come from drawing in surface mode.
TEST_F(FluidDraw, SurfaceModeDrawsThePolygonisedFieldWithoutParticles)
{
    node->toggleDrawMode();
    render();
    EXPECT_FALSE(node->particleRenderer().isBuilt());
    EXPECT_GT(surface->polygonizer().vertexCount(), 0);
    EXPECT_NE(context.pixel(viewSize / 2, viewSize / 2), clearColour);
    EXPECT_EQ(context.pixel(1, 1), clearColour);
}

// With the particle moved out of view, a changed middle pixel would have to come from the
// container. The loop covers both draw modes, toggling after each frame.
TEST_F(FluidDraw, DrawingNeverDrawsTheContainer)
{
    ShapeNode container(node.get(), cube, Material());
    fluid->placeParticle(0, QVector3D(5, 0, 0), QVector3D(0, 0, 0));
    for (int mode = 0; mode < 2; ++mode) {
        render();
        EXPECT_FALSE(container.hasMesh()) << "mode " << mode;
        EXPECT_EQ(context.pixel(viewSize / 2, viewSize / 2), clearColour) << "mode " << mode;
        node->toggleDrawMode();
    }
    // The container is a local that dies before the fixture's node, so it is detached while both
    // still exist.
    container.setParent(nullptr);
}

TEST_F(FluidDraw, StartsGreyInParticleModeAndTogglesModeAndMaterial)
{
    EXPECT_EQ(node->drawMode(), 0u);
    EXPECT_FALSE(node->material().isUsingCubemap());
    EXPECT_EQ(node->material().diffuse(), QColor(128, 128, 128, 255));
    EXPECT_EQ(node->material().refractiveIndex(), 1.0f);
    const unsigned modes[] = { 1, 0, 1, 0 };
    for (int n = 0; n < 4; ++n) {
        node->toggleDrawMode();
        EXPECT_EQ(node->drawMode(), modes[n]) << "press " << n;
    }
    for (int n = 0; n < 4; ++n) {
        node->toggleRefraction();
        // Presses 0 and 2 switch refraction on, 1 and 3 switch it off and must bring the grey
        // back.
        const bool refracting = n % 2 == 0;
        EXPECT_EQ(node->material().refractiveIndex(), refracting ? 1.33f : 1.0f) << "press " << n;
        EXPECT_FALSE(node->material().isUsingCubemap()) << "press " << n;
        if (!refracting) {
            EXPECT_EQ(node->material().diffuse(), QColor(128, 128, 128, 255)) << "press " << n;
        }
    }
}
