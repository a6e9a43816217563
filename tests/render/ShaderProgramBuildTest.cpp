/*
 * Builds shader programs from bundled, broken and split sources and checks three outcomes: the
 * link state, the uniform and attribute locations, and the text that reaches standard error. The
 * tests share one GL context, created for the suite and made current again before each test. Each
 * build runs while standard error is captured, and the capture is finished before its text is
 * examined. Broken sources are written to a temporary directory so that the report can be searched
 * for their paths. Two tests also draw a triangle, one to exercise an unusable program and one to
 * read back the colour.
 */
#include "render/Material.h"
#include "render/ShaderProgram.h"
#include "render/Camera.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/support/GLTestContext.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

class ShaderProgramBuild : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { context = new GLTestContext(64, 64); }
    static void TearDownTestSuite()
    {
        delete context;
        context = nullptr;
    }
    // GL calls act on the context current on the thread, so this must run before a test creates a
    // program.
    void SetUp() override { context->makeCurrent(); }

    static GLTestContext* context;
};

GLTestContext* ShaderProgramBuild::context = nullptr;

// The order matters only to a reader of failures: the index printed after "uniform" counts along
// this list, so 3 is the light direction.
std::vector<int> uniformLocations(const ShaderProgram& program)
{
    return {program.viewProjectionMatrixUniform(), program.modelMatrixUniform(),
            program.normalMatrixUniform(),         program.lightDirectionUniform(),
            program.cameraPositionUniform(),       program.isUsingCubemapUniform(),
            program.diffuseUniform(),              program.enableRefractionUniform(),
            program.refractiveIndexUniform()};
}

// Passes positions through untransformed, so the corners given by the tests are already clip
// coordinates.
const char* const validVertexShader =
    "#version 120\n"
    "attribute vec3 vertex;\n"
    "void main() { gl_Position = vec4(vertex, 1.0); }\n";
const char* const validFragmentShader =
    "#version 120\n"
    "void main() { gl_FragColor = vec4(1.0); }\n";
const char* const syntaxError =
    "#version 120\n"
    "void main() { gl_Position = vec4(1.0) }\n"; // missing semicolon
const char* const fragmentSyntaxError =
    "#version 120\n"
    "void main() { gl_FragColor = undeclaredName; }\n";
// Compiles, but a stage without main cannot be linked.
const char* const fragmentWithoutMain =
    "#version 120\n"
    "vec4 shade() { return vec4(1.0); }\n";

// A fragment shader that leaves its colour to a function of another file.
const char* const fragmentCallingColour =
    "#version 120\n"
    "vec4 colour();\n"
    "void main() { gl_FragColor = colour(); }\n";
// Needs RED defined before it compiles.
const char* const colourWithDefinedRed =
    "#version 120\n"
    "vec4 colour() { return vec4(RED, 0.0, 1.0, 1.0); }\n";

} // namespace

TEST_F(ShaderProgramBuild, BundledShadersLinkSilentlyAndEveryLocationIsFound)
{
    ShaderProgram program;
    // Starts after the constructor and ends right after build(), so the text compared below is
    // what was written during the build alone.
    StderrCapture capture;
    program.build();
    const std::string errors = capture.finish();

    EXPECT_TRUE(program.isLinked());
    EXPECT_EQ(errors, "");

    EXPECT_NE(program.vertexAttributeLocation(), -1);
    EXPECT_NE(program.normalAttributeLocation(), -1);
    EXPECT_NE(program.vertexAttributeLocation(), program.normalAttributeLocation());

    const std::vector<int> uniforms = uniformLocations(program);
    for (size_t i = 0; i < uniforms.size(); ++i)
        EXPECT_NE(uniforms[i], -1) << "uniform " << i;
    // Sorting a copy puts equal locations side by side for adjacent_find: {4, 0, 4} becomes {0, 4,
    // 4}, and the pair of 4s is found.
    std::vector<int> sorted = uniforms;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end())
        << "two uniforms share a location";
}

namespace {

struct BrokenBuild
{
    const char* name;
    const char* vertexSource; // nullptr: the file does not exist
    // Must not be null, unlike the vertex source, because it is written to its file
    // unconditionally.
    const char* fragmentSource;
    bool vertexFails; // the report names the vertex file
    // The report names the fragment file. This also holds for the link failure, where that file
    // compiles but has no main.
    bool fragmentFails;
};

} // namespace

// Whatever fails, one clear report reaches standard error, no location is
// found, and the unusable program can still be bound, fed and drawn with.
TEST_F(ShaderProgramBuild, FailureIsReportedAndLeavesEveryLocationMissing)
{
    const BrokenBuild cases[] = {
        {"vertex syntax error", syntaxError, validFragmentShader, true, false},
        {"fragment undeclared name", validVertexShader, fragmentSyntaxError, false, true},
        {"both broken", syntaxError, fragmentSyntaxError, true, true},
        {"missing vertex file", nullptr, validFragmentShader, true, false},
        {"link failure", validVertexShader, fragmentWithoutMain, false, true},
    };
    for (const BrokenBuild& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString vertexPath = dir.filePath("broken.vs");
        const QString fragmentPath = dir.filePath("broken.fs");
        // With a null source the path is still passed to build(), but no file exists there.
        if (c.vertexSource)
            writeTextFile(vertexPath, c.vertexSource);
        writeTextFile(fragmentPath, c.fragmentSource);

        ShaderProgram program;
        // Stays open across bind() and the setters, so anything they write while the program is
        // unusable lands in the same text.
        StderrCapture capture;
        program.build(vertexPath, { fragmentPath });
        program.bind();
        program.setMaterial(Material(1.33f));
        QMatrix4x4 model;
        model.scale(2.0f);
        program.setModelMatrix(model);
        Camera camera(nullptr, 45.0f, 64, 64, 0.1f, 10.0f);
        camera.lookAt(QVector3D(0, 0, 3), QVector3D(0, 0, 0), QVector3D(0, 1, 0));
        camera.updateWorldMatrix();
        program.setCamera(camera);
        const std::string errors = capture.finish();

        EXPECT_NE(errors.find("lumeq:"), std::string::npos) << errors;
        if (c.vertexFails) {
            EXPECT_NE(errors.find(qPrintable(vertexPath)), std::string::npos) << errors;
        }
        if (c.fragmentFails) {
            EXPECT_NE(errors.find(qPrintable(fragmentPath)), std::string::npos) << errors;
        }
        // A missing file gives the compiler nothing to log, so only the other cases must show the
        // word "error". Case is ignored because the wording of the log depends on the driver.
        if (c.vertexSource) {
            EXPECT_NE(QString::fromStdString(errors).indexOf("error", 0, Qt::CaseInsensitive), -1)
                << "the shader log is missing: " << errors;
        }

        EXPECT_EQ(program.vertexAttributeLocation(), -1);
        EXPECT_EQ(program.normalAttributeLocation(), -1);
        const std::vector<int> uniforms = uniformLocations(program);
        for (size_t i = 0; i < uniforms.size(); ++i)
            EXPECT_EQ(uniforms[i], -1) << "uniform " << i;

        // Drawing with it must not crash; the output is whatever GL makes of it.
        QOpenGLFunctions* gl = currentGLFunctions();
        // One oversized triangle covers the whole view: its long edge runs along x + y = 2, which
        // touches the clip square only at the corner (1, 1).
        const QVector3D corners[3] = {{-1, -1, 0}, {3, -1, 0}, {-1, 3, 0}};
        program.setVertexArray(corners);
        program.enableVertexArray();
        gl->glDrawArrays(GL_TRIANGLES, 0, 3);
        program.disableVertexArray();
        // Waits until the draw has been carried out, so a crash in it shows up within this case.
        gl->glFinish();
        gl->glUseProgram(0);
    }
}

// Fragment files link into one program, and the definitions reach every
// file right after its #version line.
TEST_F(ShaderProgramBuild, FragmentFilesLinkTogetherWithTheGivenDefinitions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString vertexPath = dir.filePath("plain.vs");
    const QString mainPath = dir.filePath("main.fs");
    const QString colourPath = dir.filePath("colour.fs");
    writeTextFile(vertexPath, validVertexShader);
    writeTextFile(mainPath, fragmentCallingColour);
    writeTextFile(colourPath, colourWithDefinedRed);

    {
        SCOPED_TRACE("with the definition");
        ShaderProgram program;
        StderrCapture capture;
        // The newline ends the #define; without it the next line of shader source would become
        // part of the macro.
        program.build(vertexPath, { mainPath, colourPath }, "#define RED 1.0\n");
        EXPECT_EQ(capture.finish(), "");
        ASSERT_TRUE(program.isLinked());
        program.bind();
        QOpenGLFunctions* gl = currentGLFunctions();
        gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const QVector3D corners[3] = {{-1, -1, 0}, {3, -1, 0}, {-1, 3, 0}};
        program.setVertexArray(corners);
        program.enableVertexArray();
        gl->glDrawArrays(GL_TRIANGLES, 0, 3);
        program.disableVertexArray();
        // The middle of the 64 by 64 view. RED is 1.0, so colour() returns (1, 0, 1, 1), which
        // differs from the black clear colour and shows that the call from main.fs reached the
        // other file.
        EXPECT_EQ(context->pixel(32, 32), qRgba(255, 0, 255, 255));
        gl->glUseProgram(0);
    }
    {
        SCOPED_TRACE("without it");
        ShaderProgram program;
        StderrCapture capture;
        program.build(vertexPath, { mainPath, colourPath });
        const std::string errors = capture.finish();
        // Nothing was linked but the empty program.
        EXPECT_EQ(program.vertexAttributeLocation(), -1);
        EXPECT_NE(errors.find(qPrintable(colourPath)), std::string::npos) << errors;
        // The main file compiles by itself, since it declares colour() before calling it, so only
        // the file using RED may be blamed. The prefix limits the check to that phrase and leaves
        // the path free to appear elsewhere in the report.
        EXPECT_EQ(errors.find(qPrintable("shader " + mainPath)), std::string::npos) << errors;
    }
}
