#include "render/Material.h"
#include "render/ShaderProgram.h"
#include "render/Camera.h"
#include "render/SurfaceRenderer.h"
#include "surface/SurfacePolygonizer.h"
#include "tests/support/GLTestContext.h"
#include "tests/surface/SurfaceTestFields.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A 64 x 64 view from (0, 0, 2) towards the origin, lit from the camera
// and shaded white by |N . light|.
class SurfaceDraw : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { context = new GLTestContext(64, 64); }
    static void TearDownTestSuite()
    {
        delete context;
        context = nullptr;
    }
    void SetUp() override
    {
        context->makeCurrent();
        gl = QOpenGLContext::currentContext()->functions();
        program.reset(new ShaderProgram);
        program->build();
        ASSERT_TRUE(program->isLinked());
        program->bind();
        camera.reset(new Camera(nullptr, 45.0f, 64, 64, 0.1f, 100.0f));
        camera->lookAt(QVector3D(0, 0, 2), QVector3D(0, 0, 0), QVector3D(0, 1, 0));
        camera->updateWorldMatrix();
        program->setCamera(*camera);
        program->setMaterial(Material(QColor(255, 255, 255)));
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override { gl->glUseProgram(0); }

    // One frame's surface: extracted from the field, then drawn.
    void draw(const QMatrix4x4& model, const ImplicitSurface& field)
    {
        polygonizer.extractSurface(field);
        SurfaceRenderer::draw(polygonizer, model, program.get());
    }

    bool arrayEnabled(int location)
    {
        GLint enabled = -1;
        gl->glGetVertexAttribiv(GLuint(location), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        return enabled != 0;
    }

    static GLTestContext* context;
    QOpenGLFunctions* gl = nullptr;
    std::unique_ptr<ShaderProgram> program;
    std::unique_ptr<Camera> camera;
    SurfacePolygonizer polygonizer{BoundingBox(QVector3D(-0.6f, -0.6f, -0.6f), QVector3D(0.6f, 0.6f, 0.6f)), 30, 30, 30};
};

GLTestContext* SurfaceDraw::context = nullptr;

} // namespace

TEST_F(SurfaceDraw, BallIsDrawnWhereTheModelMatrixPutsIt)
{
    struct Case {
        float shiftX;      // model matrix: translation along x
        bool centreLit;
    };
    // The ball sits at x = 0.2 in the field's space; shifting by -0.2 puts
    // it in the middle of the view.
    const Case cases[] = {{-0.2f, true}, {10.0f, false}};
    for (size_t c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        QMatrix4x4 model;
        model.translate(cases[c].shiftX, 0, 0);
        draw(model, BallField(QVector3D(0.2f, 0, 0), 0.3f));
        ASSERT_GT(polygonizer.vertexCount(), 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "case " << c;
        // Facing the camera the outward normal is parallel to the light:
        // full white. Positions taken for normals would point along
        // (0.2, 0, 0.3) there and give only 0.83.
        const int centre = qRed(context->pixel(32, 32));
        if (cases[c].centreLit)
            EXPECT_GT(centre, 230) << "case " << c;
        else
            EXPECT_EQ(centre, 0) << "case " << c;
        EXPECT_EQ(qRed(context->pixel(1, 1)), 0) << "case " << c;
        EXPECT_FALSE(arrayEnabled(program->vertexAttributeLocation())) << "case " << c;
        EXPECT_FALSE(arrayEnabled(program->normalAttributeLocation())) << "case " << c;
    }
}

TEST_F(SurfaceDraw, EmptySurfaceDrawsNothingWithoutError)
{
    draw(QMatrix4x4(), BallField(QVector3D(0, 0, 0), 0.3f));
    ASSERT_GT(polygonizer.vertexCount(), 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Negative everywhere: no triangles, the stale ones behind the count
    // must not be drawn.
    draw(QMatrix4x4(), BallField(QVector3D(0, 0, 0), -1.0f));
    EXPECT_EQ(polygonizer.vertexCount(), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(qRed(context->pixel(32, 32)), 0);
    EXPECT_FALSE(arrayEnabled(program->vertexAttributeLocation()));
    EXPECT_FALSE(arrayEnabled(program->normalAttributeLocation()));
}
