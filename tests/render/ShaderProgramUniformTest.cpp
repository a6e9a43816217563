#include "render/Material.h"
#include "render/ShaderProgram.h"
#include "render/Camera.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// A built, bound program whose uniforms each test reads back from GL.
class ShaderProgramUniforms : public ::testing::Test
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
        gl = currentGLFunctions();
        program.reset(new ShaderProgram);
        program->build();
        ASSERT_TRUE(program->isLinked());
        program->bind();
    }
    void TearDown() override { gl->glUseProgram(0); }

    int readInt(int location)
    {
        GLint value = -12345;
        gl->glGetUniformiv(program->programId(), location, &value);
        return value;
    }
    template <int N>
    void readFloats(int location, float (&values)[N])
    {
        for (float& v : values)
            v = -12345.0f;
        gl->glGetUniformfv(program->programId(), location, values);
    }

    static GLTestContext* context;
    QOpenGLFunctions* gl = nullptr;
    std::unique_ptr<ShaderProgram> program;
};

GLTestContext* ShaderProgramUniforms::context = nullptr;

struct MaterialUpload
{
    const char* name;
    Material material;
    int isUsingCubemap;
    float diffuse[4];
    float refractiveIndex; // NaN: expect NaN back
    int enableRefraction;
};

} // namespace

TEST_F(ShaderProgramUniforms, SetMaterialUploadsFlagColourIndexAndRefractionSwitch)
{
    // A program built with definitions keeps its one linked program and
    // takes the switches as uniforms, unless the definitions fix them.
    program.reset(new ShaderProgram);
    program->build(QStringLiteral(":/Shaders/Refraction.vs"),
                   { QStringLiteral(":/Shaders/Refraction.fs"), QStringLiteral(":/Shaders/Shading.fs") },
                   "#define LUMEQ_TEST_PROGRAM 1\n");
    ASSERT_TRUE(program->isLinked());
    program->bind();
    const GLuint general = program->programId();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float justAboveOne = std::nextafter(1.0f, 2.0f);
    const float justBelowOne = std::nextafter(1.0f, 0.0f);
    const float g = 128.0f / 255.0f;
    const MaterialUpload cases[] = {
        {"sky box", Material(), 1, {0, 0, 0, 1}, 1.0f, 0},
        {"grey", Material(QColor(128, 128, 128, 255)), 0, {g, g, g, 1}, 1.0f, 0},
        {"water", Material(1.33f), 0, {0, 0, 0, 1}, 1.33f, 1},
        {"index exactly one", Material(1.0f), 0, {0, 0, 0, 1}, 1.0f, 0},
        {"NaN index", Material(nan), 0, {0, 0, 0, 1}, nan, 1},
        {"one ulp above one", Material(justAboveOne), 0, {0, 0, 0, 1}, justAboveOne, 1},
        {"one ulp below one", Material(justBelowOne), 0, {0, 0, 0, 1}, justBelowOne, 1},
        // 255 -> 1, 51 -> 0.2, 0 -> 0, 102 -> 0.4
        {"translucent colour", Material(QColor(255, 51, 0, 102)), 0, {1, 0.2f, 0, 0.4f}, 1.0f, 0},
    };
    for (const MaterialUpload& c : cases) {
        SCOPED_TRACE(c.name);
        // Fill the uniforms with values no case expects, so that a missing
        // upload shows.
        gl->glUniform1i(program->isUsingCubemapUniform(), 1 - c.isUsingCubemap);
        gl->glUniform4f(program->diffuseUniform(), 0.5f, 0.25f, 0.75f, 0.125f);
        gl->glUniform1f(program->refractiveIndexUniform(), -7.0f);
        gl->glUniform1i(program->enableRefractionUniform(), 1 - c.enableRefraction);

        program->setMaterial(c.material);

        EXPECT_EQ(readInt(program->isUsingCubemapUniform()), c.isUsingCubemap);
        float diffuse[4];
        readFloats(program->diffuseUniform(), diffuse);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(diffuse[i], c.diffuse[i], 1e-6f) << "component " << i;
        float index[1];
        readFloats(program->refractiveIndexUniform(), index);
        if (std::isnan(c.refractiveIndex)) {
            EXPECT_TRUE(std::isnan(index[0])) << index[0];
        } else {
            EXPECT_EQ(index[0], c.refractiveIndex);
        }
        EXPECT_EQ(readInt(program->enableRefractionUniform()), c.enableRefraction);
        EXPECT_EQ(program->programId(), general);
    }
}

namespace {

struct ModelUpload
{
    const char* name;
    QMatrix4x4 model;
    float normal[3][3]; // rows
};

QMatrix4x4 rotatedThenScaled()
{
    QMatrix4x4 m;
    m.translate(5, -1, 2);
    m.rotate(90, 0, 0, 1);
    m.scale(2, 4, 0.5f);
    return m;
}

QMatrix4x4 scaled(float x, float y, float z)
{
    QMatrix4x4 m;
    m.scale(x, y, z);
    return m;
}

QMatrix4x4 translated(float x, float y, float z)
{
    QMatrix4x4 m;
    m.translate(x, y, z);
    return m;
}

} // namespace

TEST_F(ShaderProgramUniforms, MeshProgramDrawsEachKindOfMaterialWithItsOwnCopy)
{
    // The mesh program, built without definitions, fixes the material's two
    // switches per kind: each kind draws with its own copy, which starts
    // with the camera and model matrix the program was given before and
    // takes the colour and index where its shading reads them. (Which
    // uniforms a copy keeps is the driver's business.)
    Camera camera(nullptr, 60.0f, 64, 64, 0.5f, 50.0f);
    camera.lookAt(QVector3D(1, 2, 3), QVector3D(0, 0, 0), QVector3D(0, 1, 0));
    camera.updateWorldMatrix();
    program->setCamera(camera);
    const QMatrix4x4 model = rotatedThenScaled();
    program->setModelMatrix(model);
    const GLuint general = program->programId();

    struct KindCase {
        const char* name;
        Material material;
    };
    const KindCase cases[] = {
        {"sky box", Material()},
        {"grey", Material(QColor(128, 128, 128))},
        {"water", Material(1.33f)},
    };
    const QMatrix4x4 viewProjection = camera.projectionMatrix() * camera.worldMatrix().inverted();
    std::vector<GLuint> ids;
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        program->setMaterial(c.material);
        GLint bound = 0;
        gl->glGetIntegerv(GL_CURRENT_PROGRAM, &bound);
        EXPECT_EQ(GLuint(bound), program->programId());
        EXPECT_NE(program->programId(), general);
        ids.push_back(program->programId());

        if (program->diffuseUniform() >= 0 && !c.material.isUsingCubemap()) {
            float diffuse[4];
            readFloats(program->diffuseUniform(), diffuse);
            EXPECT_NEAR(diffuse[0], c.material.diffuse().isValid() ? 128.0f / 255.0f : 0.0f, 1e-6f);
        }
        if (program->refractiveIndexUniform() >= 0 && c.material.refracts()) {
            float index[1];
            readFloats(program->refractiveIndexUniform(), index);
            EXPECT_EQ(index[0], 1.33f);
        }
        float matrix[16];
        readFloats(program->viewProjectionMatrixUniform(), matrix);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(matrix[i], viewProjection.constData()[i], 1e-5f) << i;
        float uploaded[16];
        readFloats(program->modelMatrixUniform(), uploaded);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(uploaded[i], model.constData()[i]) << i;
        // Same attribute locations in every copy.
        EXPECT_EQ(program->vertexAttributeLocation(), 0);
    }
    // Three kinds, three copies; the same kind again draws with its copy.
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_NE(ids[0], ids[2]);
    program->setMaterial(Material(QColor(10, 20, 30)));
    EXPECT_EQ(program->programId(), ids[1]);
}

TEST_F(ShaderProgramUniforms, SetModelMatrixUploadsModelAndInverseTransposeOfItsRotationPart)
{
    const ModelUpload cases[] = {
        {"identity", QMatrix4x4(), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"translation only", translated(1, 2, 3), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        // M = R S with R a quarter turn about z: (M^-1)^T = R S^-1 = columns (0, 1/2, 0), (-1/4, 0, 0), (0, 0, 2)
        {"quarter turn and non-uniform scale", rotatedThenScaled(),
         {{0, -0.25f, 0}, {0.5f, 0, 0}, {0, 0, 2}}},
        // shear [[1,1,0],[0,1,0],[0,0,1]]: inverse [[1,-1,0],[0,1,0],[0,0,1]], transposed
        {"shear", QMatrix4x4(1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1),
         {{1, 0, 0}, {-1, 1, 0}, {0, 0, 1}}},
        {"flattening scale (singular)", scaled(1, 0, 1), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        // second row = 2 x first row: determinant 0
        {"rank two block (singular)", QMatrix4x4(1, 2, 3, 4, 2, 4, 6, 5, 0, 1, 1, 6, 0, 0, 0, 1),
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
    };
    for (const ModelUpload& c : cases) {
        SCOPED_TRACE(c.name);
        // Start from garbage so that a skipped upload shows.
        const float garbage[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
        gl->glUniformMatrix4fv(program->modelMatrixUniform(), 1, GL_FALSE, garbage);
        gl->glUniformMatrix3fv(program->normalMatrixUniform(), 1, GL_FALSE, garbage);

        program->setModelMatrix(c.model);

        float model[16];
        readFloats(program->modelMatrixUniform(), model);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_EQ(model[column * 4 + row], c.model(row, column))
                    << "model (" << row << ", " << column << ")";
        float normal[9];
        readFloats(program->normalMatrixUniform(), normal);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                EXPECT_NEAR(normal[column * 3 + row], c.normal[row][column], 1e-6f)
                    << "normal (" << row << ", " << column << ")";
    }
}

namespace {

struct CameraUpload
{
    const char* name;
    float parentScale;
    QVector3D lightDirection;
    QVector3D position;
};

} // namespace

// A camera placed with lookAt from (0, 2, -2) toward the origin, alone or under
// a node that doubles every length.
TEST_F(ShaderProgramUniforms, SetCameraUploadsViewProjectionZAxisAndPosition)
{
    const float h = std::sqrt(0.5f);
    const CameraUpload cases[] = {
        // z axis = (eye - centre) / |eye - centre| = (0, 2, -2) / sqrt(8)
        {"unscaled", 1.0f, QVector3D(0, h, -h), QVector3D(0, 2, -2)},
        // the scale doubles the axis (left unnormalised) and the position
        {"under a doubling node", 2.0f, QVector3D(0, 2 * h, -2 * h), QVector3D(0, 4, -4)},
    };
    for (const CameraUpload& c : cases) {
        SCOPED_TRACE(c.name);
        AbstractObject root(nullptr);
        root.localMatrix().scale(c.parentScale);
        Camera camera(&root, 45.0f, 64, 32, 0.5f, 20.0f);
        camera.lookAt(QVector3D(0, 2, -2), QVector3D(0, 0, 0), QVector3D(0, 1, 0));
        root.updateWorldMatrix();

        program->setCamera(camera);

        float light[3];
        readFloats(program->lightDirectionUniform(), light);
        float position[3];
        readFloats(program->cameraPositionUniform(), position);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(light[i], c.lightDirection[i], 1e-5f) << "light " << i;
            EXPECT_NEAR(position[i], c.position[i], 1e-5f) << "position " << i;
        }

        // Expected: the lens times the world-to-eye matrix; under the doubling
        // node that matrix also halves lengths.
        QMatrix4x4 expected;
        expected.perspective(45.0f, 2.0f, 0.5f, 20.0f);
        QMatrix4x4 view;
        view.scale(1.0f / c.parentScale);
        view.lookAt(c.position, QVector3D(0, 0, 0), QVector3D(0, 1, 0));
        expected *= view;
        float uploaded[16];
        readFloats(program->viewProjectionMatrixUniform(), uploaded);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_NEAR(uploaded[column * 4 + row], expected(row, column), 1e-5f)
                    << "viewProjection (" << row << ", " << column << ")";

        // The origin lies straight ahead at distance sqrt(8) in eye units, so
        // it lands in the middle of the view with clip w = sqrt(8).
        EXPECT_NEAR(uploaded[12], 0.0f, 1e-5f);
        EXPECT_NEAR(uploaded[13], 0.0f, 1e-5f);
        EXPECT_NEAR(uploaded[15], std::sqrt(8.0f), 1e-5f);
    }
}

// A second program drawing into the same frame gets the very values the
// first was given, though the first is no longer bound.
TEST_F(ShaderProgramUniforms, SetCameraOfUploadsTheCameraAnotherProgramWasGiven)
{
    Camera camera(nullptr, 45.0f, 64, 32, 0.5f, 20.0f);
    camera.lookAt(QVector3D(1, 2, -2), QVector3D(0, 0.5f, 0), QVector3D(0, 1, 0));
    camera.updateWorldMatrix();
    program->setCamera(camera);

    ShaderProgram second;
    second.build();
    ASSERT_TRUE(second.isLinked());
    second.bind();
    second.setCameraOf(*program);

    const int locations[3][2] = {
        {program->viewProjectionMatrixUniform(), second.viewProjectionMatrixUniform()},
        {program->lightDirectionUniform(), second.lightDirectionUniform()},
        {program->cameraPositionUniform(), second.cameraPositionUniform()},
    };
    for (int u = 0; u < 3; ++u) {
        float first[16];
        float copied[16];
        for (int i = 0; i < 16; ++i)
            first[i] = copied[i] = -12345.0f;
        gl->glGetUniformfv(program->programId(), locations[u][0], first);
        gl->glGetUniformfv(second.programId(), locations[u][1], copied);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(copied[i], first[i]) << "uniform " << u << " component " << i;
    }
    EXPECT_NE(second.programId(), program->programId());
}
