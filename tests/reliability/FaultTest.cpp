#include "ReliabilitySupport.h"

#include "render/CubeMap.h"
#include "render/ShaderProgram.h"
#include "render/Scene.h"
#include "scene/ScenePreset.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

// Whole frames of a real scene (sky box and fluid, both drawing modes, both
// materials) with a broken environment or a shader that did not build. The
// program carries on: the environment is black, the failure is reported
// once, and the fluid keeps stepping soundly.

namespace {

const int viewSize = 48;
const char* const faceFiles[6] = { "XN.png", "XP.png", "YN.png", "YP.png", "ZN.png", "ZP.png" };

void writeFace(const QString& directory, int face, int size)
{
    QImage image(size, size, QImage::Format_RGB888);
    image.fill(QColor(40 * face + 20, 200, 90));
    ASSERT_TRUE(image.save(QDir(directory).filePath(faceFiles[face]), "PNG"));
}

enum class FaceFault { None, Missing, Garbage, Empty, Directory, OtherSize };

struct EnvironmentCase
{
    const char* name;
    FaceFault fault;
    int face; // the face that is broken
};

// A scene drawn and stepped in a small window with the given environment
// and shader program.
class SceneRun
{
public:
    SceneRun()
    {
        context.makeCurrent();
        gl = QOpenGLContext::currentContext()->functions();
        gl->glEnable(GL_DEPTH_TEST);
        scene = std::make_unique<Scene>(ScenePreset::cube());
        scene->resize(viewSize, viewSize);
    }

    // Frames in every look: particles and surface, grey and refracting.
    // Returns the first broken fluid invariant, or an empty string.
    std::string frames(ShaderProgram& program, int count)
    {
        SPH& fluid = *scene->fluid();
        for (int f = 0; f < count; ++f) {
            if (f % 3 == 0)
                scene->fluidNode()->toggleDrawMode();
            if (f % 2 == 0)
                scene->fluidNode()->toggleRefraction();
            context.makeCurrent();
            gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            scene->updateWorldMatrix();
            fluid.step(fluid.maxTimeStep());
            scene->updateWorldMatrix();
            program.setCamera(*scene->camera());
            scene->draw(&program);
            gl->glFinish();
            const std::string broken = brokenInvariant(fluid, fluid.particleStore().count());
            if (!broken.empty())
                return "frame " + std::to_string(f) + ": " + broken;
        }
        return std::string();
    }

    GLTestContext context { viewSize, viewSize };
    QOpenGLFunctions* gl = nullptr;
    std::unique_ptr<Scene> scene;
};

} // namespace

TEST(Faults, BrokenEnvironmentShowsBlackSkyAndTheFluidRunsOn)
{
    const EnvironmentCase cases[] = {
        { "no faces at all", FaceFault::Missing, -1 },
        { "YP missing", FaceFault::Missing, 3 },
        { "XN not an image", FaceFault::Garbage, 0 },
        { "ZP empty file", FaceFault::Empty, 5 },
        { "YN a directory", FaceFault::Directory, 2 },
        { "XP of another size", FaceFault::OtherSize, 1 },
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const EnvironmentCase& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.name);
        QTemporaryDir directory;
        ASSERT_TRUE(directory.isValid());
        for (int face = 0; face < 6; ++face) {
            const bool broken = c.face < 0 || face == c.face;
            const QString path = QDir(directory.path()).filePath(faceFiles[face]);
            if (!broken || c.fault == FaceFault::None) {
                writeFace(directory.path(), face, 32);
            } else if (c.fault == FaceFault::OtherSize) {
                writeFace(directory.path(), face, 16);
            } else if (c.fault == FaceFault::Garbage || c.fault == FaceFault::Empty) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                if (c.fault == FaceFault::Garbage)
                    file.write("\x89PNG\r\n\x1a\n but not really");
            } else if (c.fault == FaceFault::Directory) {
                ASSERT_TRUE(QDir(directory.path()).mkdir(faceFiles[face]));
            }
        }

        SceneRun run;
        ShaderProgram program;
        program.build();
        ASSERT_TRUE(program.isLinked());
        CubeMap cubeMap(directory.path() + "/");
        cubeMap.create();
        program.bind();
        cubeMap.bind();

        const std::string broken = run.frames(program, 12);
        EXPECT_TRUE(broken.empty()) << broken;
        // The last frame drew the sky box behind everything: its corners are
        // sky, and the incomplete cube map samples as black.
        for (const QPoint& corner : { QPoint(1, 1), QPoint(viewSize - 2, 1) }) {
            const QRgb seen = run.context.pixel(corner.x(), corner.y());
            EXPECT_EQ(qRed(seen) + qGreen(seen) + qBlue(seen), 0)
                << "at " << corner.x() << ", " << corner.y() << ": " << std::hex << seen;
        }
        EXPECT_EQ(run.gl->glGetError(), GLenum(GL_NO_ERROR));
        run.gl->glUseProgram(0);
    }
}

// The sound environment of the case above shows colour in the corners, so
// the black there comes from the fault and not from the set-up.
TEST(Faults, SoundEnvironmentShowsItsColourInTheSameCorners)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    for (int face = 0; face < 6; ++face)
        writeFace(directory.path(), face, 32);
    SceneRun run;
    ShaderProgram program;
    program.build();
    CubeMap cubeMap(directory.path() + "/");
    cubeMap.create();
    program.bind();
    cubeMap.bind();
    EXPECT_TRUE(run.frames(program, 2).empty());
    const QRgb seen = run.context.pixel(1, 1);
    // Every face has green 200.
    EXPECT_GT(qGreen(seen), 150) << std::hex << seen;
    run.gl->glUseProgram(0);
}

TEST(Faults, ShaderThatFailsToCompileIsReportedAndFramesGoOn)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString vertexPath = directory.filePath("broken.vs");
    writeTextFile(vertexPath, "#version 120\nattribute vec3 vertex;\nvoid main() { gl_Position = vertex }\n");

    SceneRun run;
    ShaderProgram program;
    StderrCapture capture;
    program.build(vertexPath);
    const std::string errors = capture.finish();
    EXPECT_EQ(program.vertexAttributeLocation(), -1);
    EXPECT_NE(errors.find("lumeq:"), std::string::npos) << errors;
    EXPECT_NE(errors.find(qPrintable(vertexPath)), std::string::npos) << errors;

    CubeMap cubeMap(QStringLiteral(":/Images/Checker/"));
    cubeMap.create();
    program.bind();
    cubeMap.bind();
    const ParticleStore& store = run.scene->fluid()->particleStore();
    std::vector<QVector3D> start;
    for (int i = 0; i < store.count(); ++i)
        start.push_back(store[i].position);
    const std::string broken = run.frames(program, 12);
    EXPECT_TRUE(broken.empty()) << broken;
    // The liquid moved although nothing could be drawn.
    int moved = 0;
    for (int i = 0; i < store.count(); ++i)
        moved += (store[i].position - start[size_t(i)]).length() > 1e-4f;
    EXPECT_GT(moved, store.count() / 2);
    run.gl->glGetError();
    run.gl->glUseProgram(0);
}
