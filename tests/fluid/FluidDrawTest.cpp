/*
 * Draws a one-particle fluid through a GL test context and judges the picture by comparing single
 * pixels with the background. SetUp leaves the context current, the shader program bound and the
 * particle at the origin. Each test then picks a draw mode or moves the particle and calls
 * render(), which clears, records the background colour and draws.
 */
#include "FluidTestSupport.h"

#include "Geometry/Cube.h"
#include "render/ShaderProgram.h"
#include "scene/Camera.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace {

const int viewSize = 64;

// Draws a one-particle cube fluid (the whole 1.5 rho0 in one particle:
// volume 1.5, sphere radius 0.71) seen from (0, 0, 1.5) into a small window.
class FluidDraw : public ::testing::Test
{
protected:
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
    }

    void render()
    {
        Camera camera(nullptr, 60.0f, viewSize, viewSize, 0.01f, 100.0f);
        camera.lookAt(QVector3D(0, 0, 1.5f), QVector3D(0, 0, 0), QVector3D(0, 1, 0));
        camera.updateWorldMatrix();
        gl->glClearColor(0.3f, 0.3f, 0.3f, 1.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Read back between the clear and the draw, so that comparisons use the colour as the
        // framebuffer stores it, whatever 0.3 rounds to.
        clearColour = context.pixel(viewSize / 2, viewSize / 2);
        program.setCamera(camera);
        fluid->updateWorldMatrix();
        fluid->draw(&program);
        gl->glFinish();
    }

    // Members are destroyed in reverse order: the fluid goes before the cube it was built on, and
    // the context outlives them all.
    GLTestContext context { viewSize, viewSize };
    QOpenGLFunctions* gl = nullptr;
    ShaderProgram program;
    Cube cube { nullptr, Material() };
    std::unique_ptr<SPH> fluid;
    QRgb clearColour = 0;
};

} // namespace

TEST_F(FluidDraw, ParticleModeBuildsTheSphereMeshAndDrawsEachParticle)
{
    EXPECT_FALSE(fluid->particleStore().hasMesh());
    render();
    EXPECT_TRUE(fluid->particleStore().hasMesh());
    EXPECT_EQ(fluid->particleStore().indexCount(), 540);
    EXPECT_NE(context.pixel(viewSize / 2, viewSize / 2), clearColour);
    EXPECT_EQ(context.pixel(1, 1), clearColour);
    // The sphere follows its particle out of the view.
    fluid->placeParticle(0, QVector3D(5, 0, 0), QVector3D(0, 0, 0));
    render();
    EXPECT_EQ(context.pixel(viewSize / 2, viewSize / 2), clearColour);
}

TEST_F(FluidDraw, SurfaceModeDrawsThePolygonisedFieldWithoutParticleMesh)
{
    // Switched before the first draw, since a draw in particle mode would already have built the
    // sphere mesh.
    fluid->toggleDrawMode();
    render();
    EXPECT_FALSE(fluid->particleStore().hasMesh());
    EXPECT_GT(fluid->surfacePolygonizer().vertexCount(), 0);
    EXPECT_NE(context.pixel(viewSize / 2, viewSize / 2), clearColour);
    EXPECT_EQ(context.pixel(1, 1), clearColour);
}

TEST_F(FluidDraw, DrawingNeverDrawsTheContainer)
{
    cube.setParent(fluid.get());
    // With the particle out of view, only the container could still colour the centre pixel.
    fluid->placeParticle(0, QVector3D(5, 0, 0), QVector3D(0, 0, 0));
    for (int mode = 0; mode < 2; ++mode) {
        render();
        EXPECT_FALSE(cube.hasMesh()) << "mode " << mode;
        EXPECT_EQ(context.pixel(viewSize / 2, viewSize / 2), clearColour) << "mode " << mode;
        fluid->toggleDrawMode();
    }
    // The fixture destroys the fluid before the cube, so the cube must not keep it as parent.
    cube.setParent(nullptr);
}
