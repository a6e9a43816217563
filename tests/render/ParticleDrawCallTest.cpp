#include "fluid/ParticleStore.h"
#include "fluid/SPH.h"
#include "render/Material.h"
#include "render/ParticleRenderer.h"
#include "render/ShaderProgram.h"
#include "render/Scene.h"
#include "render/Scene.h"
#include "scene/ScenePreset.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <QColor>

#include <dlfcn.h>

#include <cstdlib>
#include <memory>

// Every draw call of the program goes through these two functions: the
// library is linked into this test statically, so its calls bind to the
// definitions below, which count them and pass them on to the GL library.

namespace {

int drawCalls = 0;
GLsizei lastVertexCount = 0;
// The vertices of each kind of primitive drawn since the count was reset.
GLsizei pointVertices = 0;
GLsizei quadVertices = 0;

template <typename Function>
Function next(const char* name)
{
    void* symbol = dlsym(RTLD_NEXT, name);
    if (!symbol)
        std::abort();
    return reinterpret_cast<Function>(symbol);
}

} // namespace

extern "C" {
void glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    static const auto real = next<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    ++drawCalls;
    lastVertexCount = count;
    pointVertices += mode == GL_POINTS ? count : 0;
    quadVertices += mode == GL_QUADS ? count : 0;
    real(mode, first, count);
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices)
{
    static const auto real = next<void (*)(GLenum, GLsizei, GLenum, const GLvoid*)>("glDrawElements");
    ++drawCalls;
    lastVertexCount = count;
    real(mode, count, type, indices);
}
}

namespace {

class ParticleDrawCalls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context.makeCurrent();
        glEnable(GL_DEPTH_TEST);
        meshes.build();
        ASSERT_TRUE(meshes.isLinked());
        meshes.bind();
        camera.lookAt(QVector3D(0, 2, -2), QVector3D(0, 0, 0), QVector3D(0, 1, 0));
        camera.updateWorldMatrix();
        meshes.setCamera(camera);
    }

    GLTestContext context { 64, 64 };
    ShaderProgram meshes;
    Camera camera { nullptr, 45.0f, 64, 64, 0.01f, 200.0f };
};

} // namespace

// One call per kind of primitive: the small spheres as points, one vertex
// each, the others as squares, four vertices each.
TEST_F(ParticleDrawCalls, EveryParticleIsOnePointOrOneSquareInAtMostTwoCalls)
{
    ParticleRenderer renderer;
    const Material looks[] = { Material(QColor(128, 128, 128)), Material(1.33f) };
    for (int count : { 1, 100, 3000, 25000 }) {
        // Particles of the scenes' size on a grid about the origin.
        ParticleStore store(count);
        for (int i = 0; i < count; ++i) {
            store[i].position = QVector3D(i % 30, (i / 30) % 30, i / 900) * 0.03f - QVector3D(0.45f, 0.45f, 0.45f);
            store[i].volume = 0.5f / 3000;
        }
        for (const Material& look : looks) {
            drawCalls = 0;
            pointVertices = 0;
            quadVertices = 0;
            renderer.draw(store, QMatrix4x4(), look, &meshes);
            // Every sphere lies in the view, a few pixels across.
            EXPECT_EQ(renderer.pointsDrawn(), count) << count << " particles";
            EXPECT_EQ(pointVertices, count) << count << " particles";
            EXPECT_EQ(quadVertices, 0) << count << " particles";
            EXPECT_EQ(drawCalls, 1) << count << " particles";

            // Allowed no points, every sphere is a square.
            renderer.setLargestPoint(0.0f);
            drawCalls = 0;
            pointVertices = 0;
            quadVertices = 0;
            renderer.draw(store, QMatrix4x4(), look, &meshes);
            EXPECT_EQ(renderer.squaresDrawn(), count) << count << " particles";
            EXPECT_EQ(quadVertices, 4 * count) << count << " particles";
            EXPECT_EQ(pointVertices, 0) << count << " particles";
            EXPECT_EQ(drawCalls, 1) << count << " particles";
            renderer.setLargestPoint(32.0f);
        }
    }
}

// The sky box and the particles: two calls, for 3000 and for 25,000
// particles alike, every particle a point as the scenes show them.
TEST_F(ParticleDrawCalls, FrameOfTheParticleLookMakesTwoCalls)
{
    for (int index = 0; index < 2; ++index) {
        const std::unique_ptr<Scene> scene = std::make_unique<Scene>(index == 0 ? ScenePreset::sphere()
                                                                                : ScenePreset::sphereHighResolution());
        scene->resize(64, 64);
        scene->updateWorldMatrix();
        meshes.setCamera(*scene->camera());
        ASSERT_EQ(scene->fluidNode()->drawMode(), 0u);
        for (int frame = 0; frame < 2; ++frame) {
            drawCalls = 0;
            pointVertices = 0;
            scene->draw(&meshes);
            EXPECT_EQ(drawCalls, 2) << "scene " << index << " frame " << frame;
            EXPECT_EQ(pointVertices, scene->fluid()->particleStore().count());
        }
    }
}
