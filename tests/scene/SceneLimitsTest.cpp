#include "scene/SceneFile.h"

#include "Geometry/TriangleMesh.h"
#include "scene/SceneMemory.h"
#include "scene/ScenePreset.h"
#include "scene/SceneSizes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

// Limits a scene reaches through what it derives: the grids' sizes, the
// reach of h and the memory the scene would hold. Each refusal names a key
// the file gave, and says what would fit.

namespace {

// Sets a memory cap for one test and puts the default back after it.
class ScopedMemoryCap
{
public:
    explicit ScopedMemoryCap(qint64 bytes)
    {
        QString why;
        EXPECT_TRUE(SceneMemory::setCap(bytes, why)) << why.toStdString();
    }
    ~ScopedMemoryCap()
    {
        QString why;
        SceneMemory::setCap(0, why);
    }
};

bool parse(const char* text, ScenePreset& preset, QString& error)
{
    return SceneFile::parse(QByteArray(text), QStringLiteral("limits.json"), preset, error);
}

} // namespace

TEST(SceneLimits, TenMillionParticlesInAUnitCubeGetGridsThatFit)
{
    ScenePreset preset;
    QString error;
    ASSERT_TRUE(parse(R"({ "container": { "shape": "cube" }, "fluid": { "particles": 10000000 } })", preset, error))
        << error.toStdString();
    // h = 0.09 (0.5 / 10^7 / (0.5 / 3000))^(1/3) = 0.09 * 0.0669 = 0.00602 m;
    // cells of 2/3 h over 1.2 m: 299 a side, 2.67e7 in all, within 2^26.
    EXPECT_NEAR(preset.physics.smoothingLength, 0.09 * std::cbrt(3000.0 / 1e7), 1e-6);
    EXPECT_EQ(preset.physics.gridCells[0], 299u);
    // Cells of 4/9 h would be 448 a side, 449^3 = 9.05e7 nodes, more than
    // 2^26 = 6.71e7: shrunk to 405 a side, 406^3 = 6.69e7 nodes.
    for (int a = 0; a < 3; ++a)
        EXPECT_EQ(preset.physics.surfaceCells[size_t(a)], 405u) << "axis " << a;
}

TEST(SceneLimits, FittedCellsKeepTheirProportionsWithinTheTotal)
{
    const struct
    {
        std::array<unsigned, 3> cells;
        bool nodes;
        std::array<unsigned, 3> fitted;
    } cases[] = {
        // Within the total: unchanged.
        { { 400, 400, 400 }, false, { 400, 400, 400 } },
        // 1024^3 cells: shrunk by (2^26 / 2^30)^(1/3) = 0.397 to 406, and
        // 406^3 = 6.69e7 fits.
        { { 1024, 1024, 1024 }, false, { 406, 406, 406 } },
        // Nodes: 1025 * 1025 * 3 = 3.15e6 fits as it is.
        { { 1024, 1024, 2 }, true, { 1024, 1024, 2 } },
        // 1024 x 1024 x 128 nodes = 1025 * 1025 * 129 = 1.355e8: shrunk by
        // (2^26 / 1.355e8)^(1/3) = 0.7912 to 1025 * 0.7912 - 1 = 809.9 and
        // 129 * 0.7912 - 1 = 101.06, so 809 x 809 x 101: 810 * 810 * 102 =
        // 6.69e7 nodes fit.
        { { 1024, 1024, 128 }, true, { 809, 809, 101 } },
    };
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        EXPECT_EQ(SceneSizes::fitted(cases[n].cells, cases[n].nodes), cases[n].fitted) << "case " << n;
        EXPECT_LE(SceneSizes::total(SceneSizes::fitted(cases[n].cells, cases[n].nodes), cases[n].nodes),
                  SceneSizes::maximumCells)
            << "case " << n;
    }
}

TEST(SceneLimits, DerivedLimitsBlameTheKeyTheFileGave)
{
    const struct
    {
        const char* text;
        const char* says;
    } cases[] = {
        // 3000 particles sharing 1e18 m^3 reach h = 0.09 (1e18 / 0.5)^(1/3)
        // = 1.13e5 m; the liquid's box is 1.2 m, so h / 8 is at most 9.6 m:
        // 1e18 (9.6 / 1.13e5)^3 = 6.1e5 m^3 fits.
        { R"({ "container": { "shape": "cube" }, "fluid": { "volume": 1e18 } })",
          "fluid.volume: 3000 particles sharing this volume would each reach h = 1.13e+05 m, more than 8 times the "
          "liquid's box along x (1.2 m); at most 6.07e+05 m^3 fits" },
        // A container 1e-6 m thin on x holds 5e-7 m^3 at half height:
        // h = 0.09 (5e-7 / 0.5)^(1/3) = 9e-4 m, more than 8 times its
        // 1.2e-6 m box along x. 3000 (9e-4 / 9.6e-6)^3 = 2.5e9 particles
        // would be needed, more than allowed.
        { R"({ "container": { "shape": "cube", "scale": [1e-6, 1, 1] } })",
          "container.scale: the container is too thin along x for 3000 particles: the liquid's box is 1.2e-06 m "
          "across there, less than 1/8 of the particles' reach h = 0.0009 m; make it wider along x" },
        // The largest volume the range allows: h = 0.09 (2e30)^(1/3) = 1.13e9 m.
        { R"({ "container": { "shape": "cube" }, "fluid": { "volume": 1e30 } })",
          "fluid.volume: 3000 particles sharing this volume would each reach h = 1.13e+09 m" },
        { R"({ "container": { "shape": "cube", "scale": [1e-9, 1, 1] } })",
          "container.scale[0]: 1e-9 is out of range; it must be from 1e-6 to 100000" },
        { R"({ "container": { "shape": "cube" }, "physics": { "smoothingLength": 10 } })",
          "physics.smoothingLength: 10 m is more than 8 times the liquid's box along x (1.2 m); at most 9.6 m fits" },
        // h = 0.09 m over 1.2 m in 400 cells spans ceil(0.09 * 400 / 1.2)
        // = 30 cells; 8 cells are at most 8 * 1.2 / 0.09 = 106 a side.
        { R"({ "container": { "shape": "cube" }, "physics": { "gridCells": [10, 400, 10], "smoothingLength": 0.09 } })",
          "physics.gridCells: h of 0.09 m spans 30 grid cells along y; at most 8 are allowed: set physics.gridCells "
          "to 106 or fewer along y" },
        // 1024^3 given cells: the 406 a side of the fitting case above.
        { R"({ "container": { "shape": "cube" }, "fluid": { "particles": 10000000 }, "physics": { "gridCells": 1024 } })",
          "physics.gridCells: 1024 x 1024 x 1024 cells make 1073741824 cells in all, more than the most allowed, "
          "67108864 (2^26): at most 406 x 406 x 406 fit" },
    };
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        ScenePreset preset;
        QString error;
        EXPECT_FALSE(parse(cases[n].text, preset, error)) << "case " << n;
        EXPECT_TRUE(error.contains(QString::fromUtf8(cases[n].says))) << "case " << n << ": " << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("smoothingLength")) && !QByteArray(cases[n].text).contains("smoothingLength"))
            << "case " << n << " blames a key the file did not give: " << error.toStdString();
    }
}

TEST(SceneLimits, MemoryEstimateAddsUpWhatTheSceneHolds)
{
    ScenePreset preset;
    QString error;
    ASSERT_TRUE(parse(R"({ "container": { "shape": "cube" }, "fluid": { "particles": 1000 },
                          "physics": { "gridCells": 10, "surfaceCells": [9, 19, 29] } })",
                      preset, error))
        << error.toStdString();
    const SceneMemory::Estimate e = SceneMemory::estimate(preset);
    EXPECT_EQ(e.particles, 1000.0 * SceneMemory::bytesPerParticle);
    EXPECT_EQ(e.grid, 1000.0 * SceneMemory::bytesPerGridCell);
    // Nodes: 10 x 20 x 30.
    EXPECT_EQ(e.surface, 6000.0 * SceneMemory::bytesPerSurfaceNode);
    EXPECT_EQ(e.meshes, 0.0);
    // The tap: spacing (0.5 / 1000)^(1/3) = 0.0794 m, 100 particles a
    // second at 1 m/s make 8 a layer: rings of ceil(sqrt(8)) + 2 = 5, a
    // square of 11 x 11 candidates.
    EXPECT_EQ(e.tap, 121.0 * SceneMemory::bytesPerTapPoint);
    // Twice the particles, twice their share.
    EXPECT_EQ(SceneMemory::estimate(preset, 2000).particles, 2.0 * e.particles);
}

TEST(SceneLimits, SceneBeyondTheMemoryCapIsRefusedWithItsEstimate)
{
    // 100 MB: 3000 particles of the default cube (1.4 MB, and grids of a few
    // MB) fit; 200000 particles need 96 MB for themselves alone and more for
    // their grids.
    const ScopedMemoryCap cap(100000000);
    ScenePreset preset;
    QString error;
    EXPECT_TRUE(parse(R"({ "container": { "shape": "cube" } })", preset, error)) << error.toStdString();
    EXPECT_FALSE(parse(R"({ "container": { "shape": "cube" }, "fluid": { "particles": 200000 } })", preset, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("limits.json:1:61: fluid.particles: this scene would hold about ")))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("more than the 100 MB a scene may take"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QLatin1Char('\n')));
    // The count it names fits, and one more does not.
    const QString count = error.section(QStringLiteral("at most "), 1).section(QLatin1Char(' '), 0, 0);
    bool ok = false;
    const int most = count.toInt(&ok);
    ASSERT_TRUE(ok) << error.toStdString();
    auto file = [](int particles) {
        return QStringLiteral(R"({ "container": { "shape": "cube" }, "fluid": { "particles": %1 } })").arg(particles).toUtf8();
    };
    EXPECT_TRUE(SceneFile::parse(file(most), QStringLiteral("a.json"), preset, error)) << error.toStdString();
    EXPECT_FALSE(SceneFile::parse(file(most + 1), QStringLiteral("b.json"), preset, error));
}

TEST(SceneLimits, CapCannotPassWhatTheMachineHas)
{
    QString why;
    EXPECT_FALSE(SceneMemory::setCap(SceneMemory::machineBytes() + 1000000, why));
    EXPECT_TRUE(why.contains(QStringLiteral("more than this machine has"))) << why.toStdString();
    // The default: three quarters of the physical memory, within the machine.
    EXPECT_GT(SceneMemory::cap(), 0);
    EXPECT_LE(SceneMemory::cap(), SceneMemory::machineBytes());
}

TEST(SceneLimits, SizesAreReadAsUsersWriteThem)
{
    const struct
    {
        const char* text;
        qint64 bytes;
    } sizes[] = { { "8G", 8000000000 }, { "512M", 512000000 }, { "2048", 2048000000 }, { "1.5T", 1500000000000 },
                  { "300 MB", 300000000 }, { "64k", 64000 } };
    for (const auto& size : sizes) {
        qint64 bytes = 0;
        EXPECT_TRUE(SceneMemory::parseSize(QString::fromLatin1(size.text), bytes)) << size.text;
        EXPECT_EQ(bytes, size.bytes) << size.text;
    }
    for (const char* bad : { "", "-1G", "lots", "8Q", "1e9" }) {
        qint64 bytes = 0;
        EXPECT_FALSE(SceneMemory::parseSize(QString::fromLatin1(bad), bytes)) << bad;
    }
}

TEST(SceneLimits, BuiltInScenesKeepTheirLongestStableSteps)
{
    // The three older limits, by hand, for k = 5000, rho0 = 998.29,
    // mu = 20, |g| = 9.81: sound 0.3 h / sqrt(k / rho0), gravity
    // 0.25 sqrt(h / g), viscosity rho0 h^2 / (16 mu). For h = 0.09:
    // 0.012064, 0.023953, 0.020215; for h = 0.06: 0.0080429, 0.019557,
    // 0.0089845. Cohesion, sqrt(h^3 / 0.3) = 0.049295 and 0.026833, is
    // longer in both, so the step stays the sound's.
    const double expected[] = { 0.3 * 0.09 / std::sqrt(5000.0 / 998.29), 0.3 * 0.09 / std::sqrt(5000.0 / 998.29),
                                0.3 * 0.09 / std::sqrt(5000.0 / 998.29), 0.3 * 0.06 / std::sqrt(5000.0 / 998.29) };
    for (size_t n = 0; n < 4; ++n)
        EXPECT_FLOAT_EQ(ScenePreset::all()[n].longestStableStep(), float(expected[n])) << "scene " << n;
}

TEST(SceneLimits, SurfaceTensionEntersTheStableStepAndIsHeldByTheStiffness)
{
    // sigma = 50 with h = 0.09 m: sqrt(0.09^3 / 50) = 0.0038184 s, shorter
    // than the sound's 0.012064 s; and 50 is within k h / 8 = 56.25.
    ScenePreset preset;
    QString error;
    ASSERT_TRUE(parse(R"({ "container": { "shape": "sphere" }, "fluid": { "fill": 1, "volume": 0.5 },
                          "physics": { "smoothingLength": 0.09, "surfaceTension": 50 } })",
                      preset, error))
        << error.toStdString();
    EXPECT_FLOAT_EQ(preset.longestStableStep(), float(std::sqrt(0.09 * 0.09 * 0.09 / 50.0)));
    EXPECT_LE(preset.physics.maxTimeStep, preset.longestStableStep());

    const struct
    {
        const char* text;
        const char* says;
    } cases[] = {
        // k h / 8 = 5000 * 0.09 / 8 = 56.25.
        { R"({ "container": { "shape": "sphere" }, "fluid": { "fill": 1, "volume": 0.5 },
               "physics": { "smoothingLength": 0.09, "surfaceTension": 1e30 } })",
          "physics.surfaceTension: 1e30 would squeeze this liquid far past its rest density (surface tension 1e+30 "
          "against stiffness 5000 at h = 0.09 m): at most k h / 8 = 56.25" },
        // The default 0.3 against a stiffness of 1: 8 * 0.3 / 0.09 = 26.67.
        { R"({ "container": { "shape": "sphere" }, "fluid": { "fill": 1, "volume": 0.5 },
               "physics": { "smoothingLength": 0.09, "stiffness": 1 } })",
          "physics.stiffness: 1 is too soft to hold this liquid apart (surface tension 0.3 against stiffness 1 at "
          "h = 0.09 m): at least 8 sigma / h = 26.66667" },
        // A 2 mm cube half full: h = 0.09 * 0.002 = 0.00018 m, and the
        // defaults need h >= 8 * 0.3 / 5000 = 0.00048 m.
        { R"({ "container": { "shape": "cube", "scale": 0.002 } })",
          "fluid.particles: 3000 particles in this container reach h = 0.00018 m, too short for the liquid's surface "
          "tension against its stiffness (surface tension 0.3 against stiffness 5000 at h = 0.00018 m): h must be at "
          "least 8 sigma / k = 0.00048 m" },
    };
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        EXPECT_FALSE(parse(cases[n].text, preset, error)) << "case " << n;
        EXPECT_TRUE(error.contains(QString::fromUtf8(cases[n].says))) << "case " << n << ": " << error.toStdString();
    }
}

TEST(SceneLimits, MeshesBeyondTheCapAreRefusedBeforeTheirRayScenesAreBuilt)
{
    // A closed cube of 12 triangles, named by five obstacles: each shape
    // builds its own ray scene, 5 * 12 * 600 = 36000 bytes, and the
    // container's 7200 make 43.2 kB. A cap of 30 kB refuses them, naming
    // the file of the first shape with the most triangles.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("cube.obj"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
               "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\nf 4 7 3\nf 4 8 7\nf 1 5 8\nf 1 8 4\n"
               "f 2 3 7\nf 2 7 6\n");
    file.close();
    QByteArray text = R"({ "container": { "shape": "mesh", "file": "cube.obj", "scale": 3 }, "obstacles": [ )";
    for (int k = 0; k < 5; ++k)
        text += QStringLiteral(R"(%1{ "shape": "mesh", "file": "cube.obj", "scale": 0.1, "position": [%2, 0, 0] })")
                    .arg(k > 0 ? QStringLiteral(", ") : QString())
                    .arg(0.3 * (k - 2))
                    .toUtf8();
    text += " ] }";
    const ScopedMemoryCap cap(30000);
    ScenePreset preset;
    QString error;
    EXPECT_FALSE(SceneFile::parse(text, folder.filePath(QStringLiteral("meshes.json")), preset, error));
    EXPECT_TRUE(error.contains(QStringLiteral(": container.file: this scene would hold about 43.2 kB (meshes 43.2 kB), "
                                              "more than the 30 kB a scene may take")))
        << error.toStdString();
}
