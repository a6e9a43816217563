/*
 * Checks how scene files become running simulations, from JSON text through a ScenePreset to the
 * starting particles of a Simulation. For a good file the path is write, SceneFile::read, then
 * createSimulation, after which the tests look at the preset's numbers and at the particle store.
 * For a bad file the path ends at read, which has to return false and put a one-line message in
 * the error string. Meshes go through MeshReader, whose progress hook is shared state that the
 * test setting it also has to clear. The key-name test at the end calls SceneFile::parse on bytes
 * in memory and needs no folder.
 */
#include "scene/SceneFile.h"

#include "Geometry/MeshReader.h"
#include "Geometry/PlacedShape.h"
#include "Geometry/TriangleMesh.h"
#include "fluid/SPH.h"
#include "scene/Simulation.h"
#include "scene/ScenePreset.h"
#include "tests/support/ShapeOracle.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Googletest builds a new fixture for each test, so every test starts with an empty folder of its
// own and file names can repeat between tests.
class SceneFileTest : public ::testing::Test
{
protected:
    // Returns the full path so that the call can stand directly as read's first argument. Opening
    // for writing truncates, so a test that loops can use one name again and again and each round
    // sees just its own text. The file closes when the QFile goes out of scope on return, which
    // flushes the bytes before the caller reads them.
    QString write(const QString& name, const QByteArray& text)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        // ASSERT macros return void and cannot be used in a function that returns a value, so a
        // failure is recorded here and the path is returned anyway.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            ADD_FAILURE() << "cannot write " << path.toStdString();
        return path;
    }

    // Deletes the folder and its contents when the fixture is destroyed, so the paths are valid
    // only while the test runs.
    QTemporaryDir folder;
};

// Where each particle of a scene starts.
std::vector<QVector3D> positionsOf(const Simulation& scene)
{
    // The positions are copied in store order, so comparing two results checks the order of the
    // particles as well as their places.
    const ParticleStore& store = scene.fluid().particleStore();
    std::vector<QVector3D> positions;
    for (int i = 0; i < store.count(); ++i)
        positions.push_back(store[i].position);
    return positions;
}

} // namespace

TEST_F(SceneFileTest, FileEqualToABuiltInSceneGivesItsParticlesBitForBit)
{
    // The order has to match ScenePreset::all(), because the same index n picks the resource here
    // and the built-in scene below.
    const char* resources[] = { "sphere", "cube", "cylinder", "sphere-high-resolution" };
    for (size_t n = 0; n < 4; ++n) {
        QFile resource(QStringLiteral(":/Scenes/%1.json").arg(QLatin1String(resources[n])));
        ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
        // The same scene, written out by hand with every default spelled.
        QByteArray text = resource.readAll();
        // The pattern is matched byte for byte, spaces included, so it has to follow the way the
        // resources are laid out. Together with the next edit it spells out scale 1, no rotation
        // and seed 1, and the equal particles below then show that these are the values used when
        // the keys are left out.
        text.replace("\"container\": { \"shape\": \"", "\"container\": { \"scale\": 1, \"rotation\": [0, 0, 0], \"shape\": \"");
        text.replace("\"fill\": 1,", "\"fill\": 1.0, \"seed\": 1,");
        ScenePreset preset;
        QString error;
        ASSERT_TRUE(SceneFile::read(write(QStringLiteral("copy.json"), text), preset, error)) << error.toStdString();

        const std::unique_ptr<Simulation> fromFile = preset.createSimulation();
        const std::unique_ptr<Simulation> builtIn = ScenePreset::all()[n].createSimulation();
        const ParticleStore& a = fromFile->fluid().particleStore();
        const ParticleStore& b = builtIn->fluid().particleStore();
        // This must stop the test on a mismatch: the comparison below reads a.count() particles
        // from both stores and would run past the end of a shorter b.
        ASSERT_EQ(a.count(), b.count()) << resources[n];
        // Comparing bytes is stricter than comparing floats, since it also tells 0 from -0, and it
        // covers the whole Particle, not just its position.
        EXPECT_EQ(std::memcmp(a.constData(), b.constData(), sizeof(Particle) * size_t(a.count())), 0) << resources[n];
        EXPECT_EQ(fromFile->fluid().maxTimeStep(), builtIn->fluid().maxTimeStep()) << resources[n];
        EXPECT_EQ(fromFile->cameraWorldMatrix(), builtIn->cameraWorldMatrix()) << resources[n];
    }
}

TEST_F(SceneFileTest, BuiltInScenesDoNotDependOnWhatWasBuiltBefore)
{
    const std::unique_ptr<Simulation> first = ScenePreset::cylinder().createSimulation();
    // Moves the C library's global random generator on by one draw. With the sphere built in
    // between as well, a cylinder that drew its particles from any such shared state would come
    // out different the second time.
    std::rand();
    ScenePreset::sphere().createSimulation();
    const std::unique_ptr<Simulation> again = ScenePreset::cylinder().createSimulation();
    EXPECT_EQ(positionsOf(*first), positionsOf(*again));
}

TEST_F(SceneFileTest, DefaultsFillHalfTheContainerWithTheDefaultLiquid)
{
    ScenePreset preset;
    QString error;
    ASSERT_TRUE(SceneFile::read(write(QStringLiteral("cup.json"), R"({ "container": { "shape": "cylinder" } })"),
                                preset, error))
        << error.toStdString();
    // The file has no name, so the label falls back to the file's name without its ending.
    EXPECT_EQ(preset.label, QStringLiteral("cup"));
    EXPECT_EQ(preset.particleCount, 3000);
    // Half the cylinder: pi 0.5^2 * 0.5 = 0.393 m^3, counted on a lattice.
    EXPECT_NEAR(preset.fluidVolume, M_PI * 0.25 * 0.5, 0.004);
    // h keeps the built-in scenes' neighbours: 0.09 (V / N / (0.5 / 3000))^(1/3).
    EXPECT_NEAR(preset.physics.smoothingLength, 0.09 * std::cbrt(preset.fluidVolume / 3000.0 / (0.5 / 3000.0)), 1e-6);
    // Cells of 2/3 h and 4/9 h over the container's box enlarged to 1.2.
    EXPECT_EQ(preset.physics.gridCells[0], unsigned(std::lround(1.2 / (preset.physics.smoothingLength * 2.0 / 3.0))));
    // With a volume of about 0.393, h is about 0.083. A grid cell of 2/3 h is then about 0.055,
    // and 1.2 / 0.055 rounds to 22 cells. A surface cell is two thirds of a grid cell, so there
    // are about one and a half times as many. The cylinder's box is 1 m along both axes tested,
    // which is why one formula serves for x and y.
    EXPECT_EQ(preset.physics.surfaceCells[1], unsigned(std::lround(1.2 / (preset.physics.smoothingLength * 4.0 / 9.0))));
    EXPECT_LE(preset.physics.maxTimeStep, preset.longestStableStep());
    EXPECT_EQ(preset.physics.viscosity, FluidParameters::defaultViscosity);
    EXPECT_EQ(preset.physics.gravity, FluidParameters::defaultGravity());

    const std::unique_ptr<Simulation> scene = preset.createSimulation();
    const ParticleStore& store = scene->fluid().particleStore();
    ASSERT_EQ(store.count(), 3000);
    for (int i = 0; i < store.count(); ++i) {
        // The cylinder is centred on the origin, from -0.5 to 0.5 in height, so a half fill ends
        // at y = 0.
        EXPECT_LE(store[i].position.y(), 0.0f) << "particle " << i;
        EXPECT_LE(shapeExcess(UnitShape::Cylinder, store[i].position), 1e-6) << "particle " << i;
    }
}

TEST_F(SceneFileTest, PlacedContainerAndObstaclesShapeWhereTheLiquidStarts)
{
    // The container has a different scale along each axis and is turned about two of them, so
    // mixing up axes would change where its walls are. The obstacles give one evenly scaled shape
    // and one that is stretched and tilted.
    const QByteArray text = R"({
        "name": "Tilted box with a ball and a post",
        "container": { "shape": "cube", "scale": [1.5, 1, 0.8], "rotation": [0, 30, 10], "position": [0.2, 0.1, 0] },
        "obstacles": [
            { "shape": "sphere", "scale": 0.4, "position": [0.2, -0.2, 0] },
            { "shape": "cylinder", "scale": [0.1, 1, 0.1], "rotation": [0, 0, 20], "position": [-0.3, 0, 0] }
        ],
        "fluid": { "particles": 2000, "fill": 0.7, "seed": 5 },
        "camera": { "distance": 3, "elevation": 30, "azimuth": 90 }
    })";
    ScenePreset preset;
    QString error;
    ASSERT_TRUE(SceneFile::read(write(QStringLiteral("box.json"), text), preset, error)) << error.toStdString();
    EXPECT_EQ(preset.label, QStringLiteral("Tilted box with a ball and a post"));
    ASSERT_EQ(preset.obstacles.size(), 2u);
    EXPECT_EQ(preset.seed, 5u);

    const std::unique_ptr<Simulation> scene = preset.createSimulation();
    SPH* fluid = &scene->fluid();
    ASSERT_EQ(fluid->obstacles().size(), 2u);
    // These compare addresses: the fluid refers to the shapes that the scene holds and has no
    // copies of them. The scene therefore has to stay alive for as long as the fluid's shapes are
    // used.
    EXPECT_EQ(fluid->obstacles()[0].shape(), scene->obstacleShapes()[0].get());
    EXPECT_EQ(fluid->placedContainer().shape(), &scene->container());

    const PlacedShape& container = fluid->placedContainer();
    // The fill is a share of the height of the container's bounding box after placing, measured in
    // world space, and not a share of its volume. For an upright unit cube at the origin a fill of
    // 0.7 would end at -0.5 + 0.7 * 1 = 0.2. For this tilted box the surface is still level, so
    // one height serves for all particles.
    const float top = container.boundingBox().min().y()
        + 0.7f * (container.boundingBox().max().y() - container.boundingBox().min().y());
    const ParticleStore& store = fluid->particleStore();
    for (int i = 0; i < store.count(); ++i) {
        const QVector3D& p = store[i].position;
        // In the container's own space it lies inside the unit cube.
        EXPECT_LE(shapeExcess(UnitShape::Cube, container.toShape(p)), 1e-5) << "particle " << i;
        EXPECT_LE(p.y(), top + 1e-5f) << "particle " << i;
        for (const PlacedShape& obstacle : fluid->obstacles())
            EXPECT_FALSE(obstacle.contains(p)) << "particle " << i;
    }
    // The camera stands 3 m away, 30 degrees up, on the +x side.
    const QVector3D eye = scene->cameraWorldMatrix().column(3).toVector3D();
    // The eye is measured from the origin and not from the container, which sits at (0.2, 0.1, 0).
    // Azimuth 90 points along +x, so x is 3 cos 30 = 2.598, y is 3 sin 30 = 1.5 and z is 0.
    EXPECT_NEAR(eye.x(), 3.0 * std::cos(M_PI / 6.0), 1e-5);
    EXPECT_NEAR(eye.y(), 1.5, 1e-5);
    EXPECT_NEAR(eye.z(), 0.0, 1e-5);
}

TEST_F(SceneFileTest, BoxesHoldTheStartAndAGivenVolumeSetsTheMass)
{
    // The boxes alone do not bound the start. The first one's corner at (-0.4, -0.4, 0.1) is 0.57
    // from the centre, beyond the sphere's radius of 0.5, and the third one's nearest corner is
    // 0.78 away. Particles have to be inside a box and inside the sphere, and a box that lies
    // outside is allowed as long as others leave room.
    const QByteArray text = R"({
        "container": { "shape": "sphere" },
        "fluid": { "particles": 1500, "volume": 0.02, "boxes": [
            { "min": [-0.4, -0.4, -0.1], "max": [0, 0, 0.1] },
            { "min": [-0.1, -0.1, -0.1], "max": [0.3, 0.1, 0.1] },
            { "min": [0.45, 0.45, 0.45], "max": [0.9, 0.9, 0.9] }
        ] }
    })";
    ScenePreset preset;
    QString error;
    ASSERT_TRUE(SceneFile::read(write(QStringLiteral("boxes.json"), text), preset, error)) << error.toStdString();
    // The union of the first two boxes is 0.23 * 0.2 = 0.046 m^3 before the sphere cuts it, so
    // 0.02 can only be the volume from the file and not a measured one.
    EXPECT_EQ(preset.fluidVolume, 0.02f);
    const std::unique_ptr<Simulation> scene = preset.createSimulation();
    const ParticleStore& store = scene->fluid().particleStore();
    int inSecond = 0;
    for (int i = 0; i < store.count(); ++i) {
        const QVector3D& p = store[i].position;
        const bool first = p.x() >= -0.4f && p.x() <= 0.0f && p.y() >= -0.4f && p.y() <= 0.0f;
        const bool second = p.x() >= -0.1f && p.x() <= 0.3f && p.y() >= -0.1f && p.y() <= 0.1f;
        EXPECT_TRUE((first || second) && std::fabs(p.z()) <= 0.1f) << "particle " << i;
        EXPECT_LE(shapeExcess(UnitShape::Sphere, p), 1e-6) << "particle " << i;
        // Adds 1 for a particle in the second box alone. One in the overlap counts for the first
        // box, so if overlaps were filled twice as densely the share would drop below the expected
        // one. The spread of such a random count is about 18, so the 60 allowed below is more than
        // three times that.
        inSecond += second && !first;
    }
    // The second box adds 0.4 x 0.2 less its overlap of 0.1 x 0.1 to the
    // first's 0.4 x 0.4: 0.07 of 0.23 of the area (the third is outside the
    // sphere). Uniform over the union, about 456 of 1500 fall there.
    EXPECT_NEAR(inSecond, 1500.0 * 0.07 / 0.23, 60.0);
    // The given volume is shared out evenly: volume times density over the number of particles.
    // Exact equality also needs the product to be taken before the division, because another order
    // could round differently.
    EXPECT_EQ(store[0].mass, 0.02f * preset.physics.restDensity / 1500.0f);
}

TEST_F(SceneFileTest, ThinGapAroundAnObstacleHoldsTheLiquid)
{
    // An obstacle of 0.998 m in the unit cube leaves a gap of 1 mm on every
    // side, finer than the 48-point lattice's 2 cm. Below half height the
    // gap holds 0.5 - 0.998 * 0.998 * 0.499 = 0.002996 m^3, 0.6 % of the
    // container.
    ScenePreset preset;
    QString error;
    ASSERT_TRUE(SceneFile::read(write(QStringLiteral("gap.json"),
                                      R"({ "container": { "shape": "cube" },
                                           "obstacles": [ { "shape": "cube", "scale": 0.998 } ] })"),
                                preset, error))
        << error.toStdString();
    // The margin is a tenth of the expected volume. A count that missed the gap would give 0, and
    // one that ignored the obstacle would give 0.5.
    EXPECT_NEAR(preset.fluidVolume, 0.002996, 0.0003);
    const std::unique_ptr<Simulation> scene = preset.createSimulation();
    const ParticleStore& store = scene->fluid().particleStore();
    ASSERT_EQ(store.count(), 3000);
    for (int i = 0; i < store.count(); ++i) {
        const QVector3D& p = store[i].position;
        // The largest coordinate by size tells how far out a point is in terms of nested cubes.
        // The obstacle's faces are at 0.499 and the container's at 0.5, so a point is in the gap
        // exactly when this value lies between the two, whichever side it is on.
        const float outermost = std::max({ std::fabs(p.x()), std::fabs(p.y()), std::fabs(p.z()) });
        EXPECT_GE(outermost, 0.499f) << "particle " << i;
        EXPECT_LE(outermost, 0.5f + 1e-6f) << "particle " << i;
    }

    // A gap of 5 micrometres holds 0.5 - 0.99999^2 * 0.499995 = 1.5e-5 of
    // the container, under the 0.01 % a region must take.
    EXPECT_FALSE(SceneFile::read(write(QStringLiteral("thin.json"),
                                       R"({ "container": { "shape": "cube" },
                                            "obstacles": [ { "shape": "cube", "scale": 0.99999 } ] })"),
                                 preset, error));
    // The message names fluid.fill although the file has no such key, because the default fill is
    // what chose the region.
    EXPECT_TRUE(error.contains(QStringLiteral("fluid.fill: where the liquid would start is too small a part of the container")))
        << error.toStdString();
}

TEST_F(SceneFileTest, MeshThatSeveralShapesNameIsReadOnce)
{
    // Five obstacles and the container from two files, one of them named
    // five times, some fitted and some not: two reads.
    const QString pillar = folder.filePath(QStringLiteral("pillar.obj"));
    const QString bowl = folder.filePath(QStringLiteral("bowl.obj"));
    for (const QString& path : { pillar, bowl }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A closed cube of twelve triangles with corners at -1 and 1, so it is 2 m across as read.
        // Both files hold the same bytes, which means that only their paths tell them apart.
        file.write("v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                   "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\nf 4 7 3\nf 4 8 7\nf 1 5 8\nf 1 8 4\n"
                   "f 2 3 7\nf 2 7 6\n");
    }
    // The third pillar spells its path as ./pillar.obj, so sharing has to go by the file that is
    // meant and not by the text in the scene.
    const QByteArray text = R"({
        "container": { "shape": "mesh", "file": "bowl.obj", "scale": 2 },
        "obstacles": [
            { "shape": "mesh", "file": "pillar.obj", "scale": 0.1, "position": [-0.6, 0, 0] },
            { "shape": "mesh", "file": "pillar.obj", "scale": 0.1, "position": [-0.3, 0, 0] },
            { "shape": "mesh", "file": "./pillar.obj", "scale": 0.1, "position": [0, 0, 0] },
            { "shape": "mesh", "file": "pillar.obj", "fit": false, "scale": 0.05, "position": [0.3, 0, 0] },
            { "shape": "mesh", "file": "pillar.obj", "fit": false, "scale": 0.05, "position": [0.6, 0, 0] }
        ]
    })";
    QStringList reads;
    // A progress of 0 marks the start of a read, so one name is added per read. The lambda holds a
    // reference to the local list and must not stay installed after this function ends.
    MeshReader::setProgress([&](const QString& path, double done) {
        if (done == 0.0)
            reads << QFileInfo(path).fileName();
    });
    ScenePreset preset;
    QString error;
    const bool read = SceneFile::read(write(QStringLiteral("pillars.json"), text), preset, error);
    // The hook is cleared before the result is asserted, because a failing ASSERT returns at once
    // and would leave MeshReader calling a lambda whose list is gone. That is why the result is
    // first kept in a variable.
    MeshReader::setProgress({});
    ASSERT_TRUE(read) << error.toStdString();
    // Compares the order too: the container's mesh is read before those of the obstacles.
    EXPECT_EQ(reads, (QStringList { QStringLiteral("bowl.obj"), QStringLiteral("pillar.obj") }));
    // Fitted pillars share one mesh, those as read another.
    ASSERT_EQ(preset.obstacles.size(), 5u);
    // Equal pointers mean one shared mesh and not just equal contents. Obstacle 2 is the one that
    // wrote its path with a leading dot.
    EXPECT_EQ(preset.obstacles[0].mesh, preset.obstacles[2].mesh);
    EXPECT_EQ(preset.obstacles[3].mesh, preset.obstacles[4].mesh);
    EXPECT_NE(preset.obstacles[0].mesh, preset.obstacles[3].mesh);
    // The file's cube is 2 m across; fitted it is 1 m.
    EXPECT_FLOAT_EQ(preset.obstacles[0].mesh->boundingBox().max().x(), 0.5f);
    // The scales of 0.1 and 0.05 do not show in these boxes, so scaling is not baked into a mesh,
    // and obstacles of different sizes could share one.
    EXPECT_FLOAT_EQ(preset.obstacles[3].mesh->boundingBox().max().x(), 1.0f);
}

// Each row: the file's text, what the one line must say, and the text at
// whose first occurrence the line's position must point.
struct BadFile
{
    const char* text;
    const char* says;
    const char* at;
};

// 1-based line and column of the first occurrence of `at` in `text`.
std::pair<int, int> positionOf(const char* text, const char* at)
{
    const char* found = std::strstr(text, at);
    int line = 1, column = 1;
    for (const char* c = text; found && c < found; ++c) {
        if (*c == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return { line, column };
}

TEST_F(SceneFileTest, BadFilesAreRefusedWithOneLineNamingFileLineAndColumn)
{
    // Messages repeat a number as the file wrote it, so 1e-7 stays 1e-7. Values such as 1e-50 and
    // 1e39 do not fit a float, where they would turn into 0 and infinity, so they have to be
    // judged before narrowing. In the position case 1e7 sits exactly on the limit and passes, and
    // the error is for the next entry. List indices in key names count from 0, while lines and
    // columns count from 1. Comment marks inside a string are plain text, which the name "a // b"
    // tests.
    const BadFile cases[] = {
        { "{ \"container\": { \"shape\": \"cube\" }\n  \"fluid\": {} }", "not valid JSON", "fluid" },
        { "[1, 2]", "a scene file holds one JSON object { ... }, not a list", "[" },
        { "", "the file is empty; a scene file holds one JSON object", "" },
        { "  \n ", "the file holds only blank space", "" },
        { "null", "a scene file holds one JSON object { ... }, not null", "null" },
        { "\n  42", "a scene file holds one JSON object { ... }, not 42", "42" },
        { "{ \"container\": { \"shape\": \"cube\" },\n  // more later\n  \"fluid\": {} }", "comments are not allowed in JSON", "//" },
        { "{ \"container\": { \"shape\": \"cube\" } /* the tank */ }", "comments are not allowed in JSON", "/*" },
        { "{ \"name\": \"a // b\", \"container\": { \"shape\": \"cube\" } \"fluid\": {} }", "not valid JSON", "fluid" },
        { "{ \"container\": { \"shape\": \"cube\" },\n  \"fluid\": { \"particles\": 10,\n \"seed\": 2, \"particles\": 20 } }",
          "fluid.particles: given twice, on lines 2 and 3", "\"particles\": 20" },
        { "{ \"container\": { \"shape\": \"cube\" },\n\n  \"container\": { \"shape\": \"sphere\" } }",
          "container: given twice, on lines 1 and 3", "\"container\": { \"shape\": \"sphere" },
        { "{ \"fluid\": { \"particles\": 10 } }", "a scene needs a \"container\"", "{" },
        { "{ \"contianer\": { \"shape\": \"cube\" } }", "unknown key \"contianer\"; did you mean \"container\"?", "\"contianer\"" },
        { "{ \"container\": { \"shape\": \"cube\" },\n  \"fluid\": { \"partciles\": 5 } }",
          "fluid.partciles: unknown key \"partciles\"; did you mean \"particles\"?", "\"partciles\"" },
        { "{ \"container\": { \"shape\": \"cube\" }, \"physics\": { \"viscocity\": 5 } }", "did you mean \"viscosity\"?", "\"viscocity\"" },
        { "{ \"container\": 3 }", "container: must be an object", "3" },
        { "{ \"container\": { \"shape\": \"teapot\" } }", "container.shape: must be \"sphere\"", "\"teapot\"" },
        { "{ \"container\": { \"shape\": \"mesh\" } }", "a mesh needs a \"file\"", "{ \"shape\": \"mesh\" }" },
        { "{ \"container\": { \"shape\": \"cube\", \"file\": \"a.stl\" } }", "only a mesh has a \"file\"", "\"file\"" },
        { "{ \"name\": 5, \"container\": { \"shape\": \"cube\" } }", "name: must be a name", "5" },
        { "{ \"container\": { \"shape\": \"cube\" }, \"obstacles\": {} }", "obstacles: must be a list", "{}" },
        { "{ \"container\": { \"shape\": \"cube\" }, \"fluid\": { \"particles\": \"many\" } }", "must be a whole number", "\"many\"" },
        { "{ \"container\": { \"shape\": \"cube\" }, \"fluid\": { \"particles\": 0 } }", "0 is out of range; it must be a whole number from 1 to 10000000", "0 }" },
        { "{ \"container\": { \"shape\": \"cube\" }, \"fluid\": { \"particles\": 10000001 } }", "fluid.particles: 10000001 is out of range; it must be a whole number from 1 to 10000000", "10000001" },
        { "{ \"container\": { \"shape\": \"cube\" }, \"fluid\": { \"particles\": 2.5 } }", "out of range", "2.5" },
        { "{ \"container\": { \"shape\": \"cube\" }, \"fluid\": { \"fill\": 0 } }", "fluid.fill: 0 is out of range", "0 }" },
        { "{ \"container\": { \"shape\": \"cube\" }, \"fluid\": { \"fill\": 1.5 } }", "1.5 is out of range; it must be more than 0 and at most 1", "1.5" },
        { "{ \"container\": { \"shape\": \"cube\" }, \"fluid\": { \"fill\": 1.0000001 } }", "fluid.fill: 1.0000001 is out of range", "1.0000001" },
        { "{ \"container\": { \"shape\": \"cube\", \"scale\": 1e308 } }", "container.scale: 1e308 is out of range; it must be from 1e-6 to 100000", "1e308" },
        { "{ \"container\": { \"shape\": \"cube\", \"scale\": [1, 1e-7, 1] } }", "container.scale[1]: 1e-7 is out of range; it must be from 1e-6 to 100000", "1e-7" },
        { "{ \"container\": { \"shape\": \"cube\", \"position\": [1e7, -1.5e7, 0] } }", "container.position[1]: -1.5e7 is out of range; it must be from -10000000 to 10000000 m", "-1.5e7" },
        { "{ \"container\": { \"shape\": \"cube\", \"rotation\": [0, 0, 400] } }", "container.rotation[2]: 400 is out of range; it must be from -360 to 360 degrees", "400" },
        { "{ \"container\": { \"shape\": \"cube\" }, \"physics\": { \"stiffness\": 1e-50 } }", "physics.stiffness: 1e-50 is out of range; it must be from 1e-30 to 1e30", "1e-50" },
        { "{ \"container\": { \"shape\": \"cube\" }, \"physics\": { \"longestStep\": 1e39 } }", "1e39 s is longer than this liquid's longest stable step", "1e39" },
        { "{ \"container\": { \"shape\": \"cube\", \"scale\": 0 } }", "container.scale: 0 is out of range", "0 }" },
        { "{ \"container\": { \"shape\": \"cube\", \"scale\": [1, -2, 1] } }", "container.scale[1]: -2 is out of range", "-2" },
        { "{ \"container\": { \"shape\": \"cube\", \"position\": [1, 2] } }", "three numbers", "[1, 2]" },
        { "{ \"container\": { \"shape\": \"cube\" }, \"physics\": { \"gravity\": [0, 1e39, 0] } }", "physics.gravity[1]: 1e39 is out of range; it must be from -1e30 to 1e30 m/s^2", "1e39" },
        { "{ \"container\": { \"shape\": \"cube\" }, \"physics\": { \"gravity\": [0, \"down\", 0] } }", "physics.gravity[1]: must be a number", "\"down\"" },
        { "{ \"container\": { \"shape\": \"cube\" }, \"physics\": { \"smoothingLength\": -0.1 } }", "-0.1 is out of range; it must be from 1e-30 to 1e30 m", "-0.1" },
        { "{ \"container\": { \"shape\": \"cube\" }, \"physics\": { \"stiffness\": 0 } }", "physics.stiffness: 0 is out of range", "0 }" },
        { "{ \"container\": { \"shape\": \"cube\" }, \"physics\": { \"gridCells\": 0 } }", "physics.gridCells: 0 is out of range", "0 }" },
        { "{ \"container\": { \"shape\": \"cube\" }, \"physics\": { \"surfaceCells\": [10, 2000, 10] } }", "physics.surfaceCells[1]: 2000 is out of range", "2000" },
        { "{ \"container\": { \"shape\": \"cube\" }, \"physics\": { \"gridCells\": 400, \"smoothingLength\": 0.09 } }", "at most 8 are allowed", "400" },
        { "{ \"container\": { \"shape\": \"cube\" }, \"physics\": { \"longestStep\": 0.05 } }", "0.05 s is longer than this liquid's longest stable step", "0.05" },
        { "{ \"container\": { \"shape\": \"cube\" }, \"physics\": { \"longestStep\": 1e30 } }", "longest stable step", "1e30" },
        { "{ \"container\": { \"shape\": \"cube\" }, \"camera\": { \"distance\": 100 } }", "camera.distance: 100 is out of range; it must be from 0.1 to 45 m", "100" },
        { "{ \"container\": { \"shape\": \"cube\" }, \"fluid\": { \"fill\": 0.5, \"boxes\": [] } }", "not both", "\"boxes\"" },
        { "{ \"container\": { \"shape\": \"cube\" }, \"fluid\": { \"boxes\": [] } }", "one or more boxes", "[]" },
        { "{ \"container\": { \"shape\": \"cube\" }, \"fluid\": { \"boxes\": [ { \"min\": [0, 0, 0], \"max\": [1, 0, 1] } ] } }", "fluid.boxes[0].max[1]: 0 is not above min's 0", "0, 1] }" },
        { "{ \"container\": { \"shape\": \"cube\" }, \"fluid\": { \"boxes\": [ { \"min\": [2, 2, 2], \"max\": [3, 3, 3] } ] } }", "the boxes lie outside the container", "[ {" },
        { "{ \"container\": { \"shape\": \"cube\" }, \"obstacles\": [ { \"shape\": \"cube\", \"scale\": 2 } ] }", "lies wholly inside obstacles", "{" },
        { "{ \"container\": { \"shape\": \"cube\" }, \"fluid\": { \"fill\": 1e-6 } }", "fluid.fill: this fill holds no room", "1e-6" },
        { "{ \"container\": { \"shape\": \"mesh\", \"file\": \"nowhere.stl\" } }", "container.file: nowhere.stl: ", "\"nowhere.stl\"" },
    };
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        const BadFile& c = cases[n];
        const QString path = write(QStringLiteral("bad.json"), QByteArray(c.text));
        ScenePreset preset;
        // A marker that a failed read must leave in place, so that a caller can go on using the
        // preset it had.
        preset.label = QStringLiteral("untouched");
        QString error;
        EXPECT_FALSE(SceneFile::read(path, preset, error)) << "case " << n;
        EXPECT_EQ(preset.label, QStringLiteral("untouched")) << "case " << n;
        EXPECT_FALSE(error.contains(QLatin1Char('\n'))) << "case " << n;
        const std::pair<int, int> at = positionOf(c.text, c.at);
        // The message has to begin with exactly this, for instance the path followed by ":2:4: "
        // in the first case. What comes after is only searched for the expected words, so messages
        // may say more than the table lists.
        const QString where = QStringLiteral("%1:%2:%3: ").arg(path).arg(at.first).arg(at.second);
        EXPECT_TRUE(error.startsWith(where)) << "case " << n << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.says))) << "case " << n << ": " << error.toStdString();
    }
}

TEST_F(SceneFileTest, FilesThatCannotBeReadAreRefusedUnread)
{
    ScenePreset preset;
    QString error;
    // The same preset and error string serve for all the reads in this test, so each failure has
    // to replace the earlier message and not add to it.
    EXPECT_FALSE(SceneFile::read(folder.filePath(QStringLiteral("none.json")), preset, error));
    EXPECT_TRUE(error.endsWith(QStringLiteral("none.json: no such file"))) << error.toStdString();

    QDir(folder.path()).mkdir(QStringLiteral("dir.json"));
    EXPECT_FALSE(SceneFile::read(folder.filePath(QStringLiteral("dir.json")), preset, error));
    EXPECT_TRUE(error.endsWith(QStringLiteral("dir.json: not a file"))) << error.toStdString();

    // Links that lead nowhere are named as links, not as missing files.
    const QString loop = folder.filePath(QStringLiteral("loop.json"));
    // The link names itself as its target. Qt reports a link without a reachable target as not
    // existing, so the reader has to look for links before it can say that there is no such file.
    ASSERT_TRUE(QFile::link(loop, loop));
    EXPECT_FALSE(SceneFile::read(loop, preset, error));
    EXPECT_EQ(error, loop + QStringLiteral(": it is a symbolic link that leads round in a loop"));
    const QString dangling = folder.filePath(QStringLiteral("dangling.json"));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("gone.json")), dangling));
    EXPECT_FALSE(SceneFile::read(dangling, preset, error));
    EXPECT_EQ(error, dangling + QStringLiteral(": it is a symbolic link to %1, which does not exist")
                                    .arg(folder.filePath(QStringLiteral("gone.json"))));

    // Valid JSON, but more than a megabyte of it.
    QByteArray large = "{ \"container\": { \"shape\": \"cube\" }, \"name\": \"";
    // The name alone is as long as the limit, and the JSON around it takes the file just over. The
    // next line closes the string and the object, so size is the only reason to refuse it.
    large += QByteArray(SceneFile::maximumBytes, 'x');
    large += "\" }";
    EXPECT_FALSE(SceneFile::read(write(QStringLiteral("large.json"), large), preset, error));
    EXPECT_TRUE(error.contains(QStringLiteral("too large for a scene file"))) << error.toStdString();
}

TEST_F(SceneFileTest, ColumnsCountCharactersNotBytes)
{
    // "é" is two bytes of UTF-8 but one column.
    const QString path = write(QStringLiteral("accent.json"),
                               "{ \"name\": \"caf\xc3\xa9\", \"container\": { \"shape\": \"cube\" }, \"bad\": 1 }");
    ScenePreset preset;
    QString error;
    EXPECT_FALSE(SceneFile::read(path, preset, error));
    // In characters, the text before "bad" is 52 long, so the key's opening quote is in column 53.
    // Counting bytes would give 54. The position is that of the unknown key and not of its value.
    EXPECT_TRUE(error.startsWith(path + QStringLiteral(":1:53: bad: unknown key"))) << error.toStdString();
}

// A plain TEST without the fixture, since parse takes the bytes and a name to use for the file.
TEST(SceneFileKeys, UnknownKeyNamesTheNearestKnownOne)
{
    // The rows go beyond single slips: "grav" lacks three letters, and "Particles" and
    // "surfacetension" differ from the real keys only in case.
    const struct
    {
        const char* object;
        const char* typed;
        const char* nearest;
    } cases[] = {
        { "physics", "surfacetension", "surfaceTension" },
        { "physics", "grav", "gravity" },
        { "container", "postion", "position" },
        { "camera", "elevaton", "elevation" },
        { "fluid", "Particles", "particles" },
    };
    for (const auto& c : cases) {
        const QByteArray text = QStringLiteral("{ \"container\": { \"shape\": \"cube\" }, \"%1\": { \"%2\": 1 } }")
                                    .arg(QLatin1String(c.object), QLatin1String(c.typed))
                                    .toUtf8();
        QByteArray fixed = text;
        // The general template already has a container, so putting a second one in would be
        // refused as a key given twice before the misspelt key was the issue. The typed key goes
        // inside the one container instead.
        if (QByteArray(c.object) == "container")
            fixed = QStringLiteral("{ \"container\": { \"shape\": \"cube\", \"%1\": 1 } }").arg(QLatin1String(c.typed)).toUtf8();
        ScenePreset preset;
        QString error;
        EXPECT_FALSE(SceneFile::parse(fixed, QStringLiteral("k.json"), preset, error)) << c.typed;
        EXPECT_TRUE(error.contains(QStringLiteral("did you mean \"%1\"").arg(QLatin1String(c.nearest))))
            << error.toStdString();
    }
}
