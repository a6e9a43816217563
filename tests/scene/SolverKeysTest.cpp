/*
 * Feeds small JSON scenes to SceneFile::parse and checks the keys that choose and tune the solver:
 * their defaults, their given values and the refusal of bad ones. Accepted scenes are read back
 * from the ScenePreset, and two of them are built into a Simulation to measure where the particles
 * really start. Refused scenes are judged by their message, which begins with the file name, line
 * and column; positionOf works out that place from the same text, so the expected columns need no
 * counting by hand.
 */
#include "scene/SceneFile.h"

#include "fluid/SPH.h"
#include "scene/Simulation.h"
#include "scene/ScenePreset.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The name given here is the one messages start with, so the "s.json:" prefixes expected below
// depend on it.
bool parse(const char* text, ScenePreset& preset, QString& error)
{
    return SceneFile::parse(QByteArray(text), QStringLiteral("s.json"), preset, error);
}

// 1-based "line:column" of the first occurrence of `at` in `text`.
QString positionOf(const char* text, const char* at)
{
    // If `at` is missing, the loop never runs and the result is 1:1. Only the first match counts,
    // so `at` must not occur earlier in the text than the value meant. Columns count bytes, which
    // equals characters as long as the scenes are plain ASCII.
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
    return QStringLiteral("%1:%2").arg(line).arg(column);
}

} // namespace

// Pins the defaults: a scene naming none of these keys, and each built-in one, must get WCSPH and
// a random start, so a changed default shows up here.
TEST(SolverKeys, LeftOutTheyGiveTodaysStepFromRandomPoints)
{
    ScenePreset preset;
    QString error;
    ASSERT_TRUE(parse(R"({ "container": { "shape": "cube" } })", preset, error)) << error.toStdString();
    EXPECT_EQ(preset.physics.solver, FluidParameters::Solver::Wcsph);
    EXPECT_EQ(preset.arrangement, ScenePreset::Arrangement::Random);
    // 0.01 % and 0.1 % as fractions.
    EXPECT_FLOAT_EQ(preset.physics.densityTolerance, 1e-4f);
    EXPECT_FLOAT_EQ(preset.physics.divergenceTolerance, 1e-3f);
    EXPECT_EQ(preset.physics.maxDensityIterations, 100);
    EXPECT_EQ(preset.physics.maxDivergenceIterations, 100);
    EXPECT_FLOAT_EQ(preset.physics.cfl, 0.4f);
    for (const ScenePreset& builtIn : ScenePreset::all()) {
        EXPECT_EQ(builtIn.physics.solver, FluidParameters::Solver::Wcsph) << builtIn.label.toStdString();
        EXPECT_EQ(builtIn.arrangement, ScenePreset::Arrangement::Random) << builtIn.label.toStdString();
    }
}

// The default arrangement follows the solver, but a given arrangement wins in both directions:
// DFSPH can start at random and WCSPH on the lattice.
TEST(SolverKeys, GivenTheyAreReadAndDfsphStartsOnTheLatticeUnlessToldOtherwise)
{
    // `physics` and `fluid` are pieces of JSON pasted into a scene. The fluid piece follows
    // "fill": 0.5, so it must be empty or start with a comma.
    struct Case
    {
        const char* physics;
        const char* fluid;
        FluidParameters::Solver solver;
        ScenePreset::Arrangement arrangement;
        float density, divergence, cfl;
        int densityCap, divergenceCap;
    };
    using S = FluidParameters::Solver;
    using A = ScenePreset::Arrangement;
    const Case cases[] = {
        { R"("solver": "dfsph")", "", S::Dfsph, A::Lattice, 1e-4f, 1e-3f, 0.4f, 100, 100 },
        // Tolerances in per cent: 0.05 % is 5e-4, 0.5 % is 5e-3.
        { R"("solver": "dfsph", "densityTolerance": 0.05, "divergenceTolerance": 0.5, "cfl": 0.25,
             "maxDensityIterations": 40, "maxDivergenceIterations": 7)",
          "", S::Dfsph, A::Lattice, 5e-4f, 5e-3f, 0.25f, 40, 7 },
        { R"("solver": "dfsph")", R"(, "arrangement": "random")", S::Dfsph, A::Random, 1e-4f, 1e-3f, 0.4f, 100, 100 },
        { R"("solver": "wcsph")", R"(, "arrangement": "lattice")", S::Wcsph, A::Lattice, 1e-4f, 1e-3f, 0.4f, 100, 100 },
        { R"("stiffness": 20000)", R"(, "arrangement": "lattice")", S::Wcsph, A::Lattice, 1e-4f, 1e-3f, 0.4f, 100, 100 },
    };
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        const Case& c = cases[n];
        // Both pieces go into one arg() call, which replaces %1 and %2 in a single pass, so text
        // from the first piece is never searched for a marker.
        const QByteArray text = QStringLiteral(R"({ "container": { "shape": "cube" }, "fluid": { "fill": 0.5%1 },
                                                    "physics": { %2 } })")
                                    .arg(QLatin1String(c.fluid), QLatin1String(c.physics))
                                    .toUtf8();
        ScenePreset preset;
        QString error;
        ASSERT_TRUE(parse(text.constData(), preset, error)) << "case " << n << ": " << error.toStdString();
        EXPECT_EQ(preset.physics.solver, c.solver) << "case " << n;
        EXPECT_EQ(preset.arrangement, c.arrangement) << "case " << n;
        // Compared within a few units in the last place, since turning per cent into a fraction
        // may round differently from the literal.
        EXPECT_FLOAT_EQ(preset.physics.densityTolerance, c.density) << "case " << n;
        EXPECT_FLOAT_EQ(preset.physics.divergenceTolerance, c.divergence) << "case " << n;
        EXPECT_FLOAT_EQ(preset.physics.cfl, c.cfl) << "case " << n;
        EXPECT_EQ(preset.physics.maxDensityIterations, c.densityCap) << "case " << n;
        EXPECT_EQ(preset.physics.maxDivergenceIterations, c.divergenceCap) << "case " << n;
    }
}

TEST(SolverKeys, ALatticeSceneStartsItsParticlesAtTheParticleSpacing)
{
    // 1000 particles in the lower half of the unit cube (0.5 m^3): spacing
    // (0.5 / 1000)^(1/3) = 0.0794; each particle's nearest neighbour lies a
    // spacing away, give or take the two jitters of 1 %.
    ScenePreset preset;
    QString error;
    ASSERT_TRUE(parse(R"({ "container": { "shape": "cube" }, "fluid": { "particles": 1000, "fill": 0.5, "arrangement": "lattice" } })",
                      preset, error))
        << error.toStdString();
    const std::unique_ptr<Simulation> scene = preset.createSimulation();
    const ParticleStore& store = scene->fluid().particleStore();
    ASSERT_EQ(store.count(), 1000);
    const double spacing = std::cbrt(0.5 / 1000.0);
    for (int i = 0; i < store.count(); ++i) {
        double nearest = INFINITY;
        // A particle is left out of its own search; its distance of 0 would otherwise always be
        // the nearest.
        for (int j = 0; j < store.count(); ++j)
            if (j != i)
                nearest = std::min(nearest, double((store[i].position - store[j].position).length()));
        // Two neighbours each moved by 1 % of the spacing can differ from it by 2 %, here about
        // 0.0016 m.
        EXPECT_NEAR(nearest, spacing, 0.02 * spacing) << "particle " << i;
        // Half of a cube reaching from -0.5 to 0.5 ends at y = 0, and the jitter must not lift the
        // top layer above it.
        EXPECT_LE(store[i].position.y(), 0.0f) << "particle " << i;
    }
}

TEST(SolverKeys, DfsphRefusesMoreLiquidThanItsRoomNamingBothVolumes)
{
    // The built-in Cube: 1.5 m^3 in the unit cube's 1 m^3.
    QFile resource(QStringLiteral(":/Scenes/cube.json"));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    QByteArray text = resource.readAll();
    ScenePreset preset;
    QString error;
    // Parsed unchanged first: the same volume is accepted without DFSPH, so the refusal below
    // comes from the solver alone.
    ASSERT_TRUE(parse(text.constData(), preset, error)) << error.toStdString();
    EXPECT_EQ(preset.fluidVolume, 1.5f);

    // If the marker were absent, replace() would change nothing and the scene would still ask for
    // the default solver.
    ASSERT_TRUE(text.contains("\"physics\": {"));
    text.replace("\"physics\": {", "\"physics\": { \"solver\": \"dfsph\",");
    // A marker value: a refused parse must leave the caller's preset as it was.
    preset.label = QStringLiteral("untouched");
    EXPECT_FALSE(parse(text.constData(), preset, error));
    EXPECT_EQ(preset.label, QStringLiteral("untouched"));
    // The position is taken from the edited text, because the inserted key may shift what follows
    // it. It relies on the volume being the first "1.5" in the file.
    const QString where = QStringLiteral("s.json:%1: fluid.volume: ").arg(positionOf(text.constData(), "1.5"));
    EXPECT_TRUE(error.startsWith(where)) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("1.5 m^3 of liquid does not fit in the 1 m^3 where it starts")))
        << error.toStdString();
    EXPECT_FALSE(error.contains(QLatin1Char('\n')));

    // The room's own volume, exactly: a box of 0.4 x 0.8 x 0.4 m holds 0.128 m^3.
    EXPECT_TRUE(parse(R"({ "container": { "shape": "cube" }, "physics": { "solver": "dfsph" },
                          "fluid": { "volume": 0.128, "boxes": [ { "min": [-0.5, -0.5, -0.5], "max": [-0.1, 0.3, -0.1] } ] } })",
                      preset, error))
        << error.toStdString();
}

// A curved wall cuts the lattice's cells at every depth; sites closer
// than half a spacing to it would put particles into the walls' own
// particles (up to 57 % over the rest density in the unit sphere). The
// Sphere's 0.5 m^3 nearly fills the sphere's 0.524 m^3, more than a
// lattice kept off the wall holds; a fill without a volume shrinks to it.
TEST(SolverKeys, DfsphInACurvedContainerStartsOffItsWallAtRestDensity)
{
    ScenePreset preset;
    QString error;
    // The volume is given outright, so it is refused and not quietly reduced.
    EXPECT_FALSE(parse(R"({ "container": { "shape": "sphere" }, "physics": { "solver": "dfsph" },
                           "fluid": { "particles": 3000, "fill": 1, "volume": 0.5 } })",
                       preset, error));
    // Only the leading digits are matched, which leaves the room free to be anything from 0.45 to
    // just under 0.46 m^3.
    EXPECT_TRUE(error.contains(QStringLiteral("0.5 m^3 of liquid does not fit in the 0.45")) &&
                error.contains(QStringLiteral("m^3 where it starts"))) << error.toStdString();

    ASSERT_TRUE(parse(R"({ "container": { "shape": "sphere" }, "physics": { "solver": "dfsph" },
                          "fluid": { "particles": 3000, "fill": 1 } })",
                      preset, error))
        << error.toStdString();
    // With no volume given the liquid takes the room's, which agrees with the 0.45 in the refusal
    // above and stays well below the sphere's full 0.524 m^3.
    EXPECT_LT(preset.fluidVolume, 0.46f);
    EXPECT_GT(preset.fluidVolume, 0.40f);
    auto simulation = preset.createSimulation();
    SPH& fluid = simulation->fluid();
    const float spacing = fluid.particleSpacing();
    // A step of a microsecond lets the solver work out densities while the particles hardly move,
    // so the figures below describe the starting arrangement.
    fluid.step(1e-6f);
    const ParticleStore& store = fluid.particleStore();
    ASSERT_EQ(store.count(), 3000);
    // Starting `densest` at 0 means only compression counts; particles under the rest density, as
    // near a free surface, are ignored.
    double densest = 0.0, nearest = 1.0;
    for (int i = 0; i < store.count(); ++i) {
        densest = std::max(densest, double(store[i].density / preset.physics.restDensity) - 1.0);
        // In a sphere of radius 0.5 about the origin, the distance to the wall is 0.5 less the
        // distance from the centre, taken here in spacings. About 0.45 m^3 over 3000 particles
        // gives a spacing near 0.053 m, so the 0.4 required below is some 0.021 m.
        nearest = std::min(nearest, (0.5 - double(store[i].position.length())) / double(spacing));
    }
    EXPECT_GE(nearest, 0.4);
    EXPECT_LT(densest, 0.01);
}

TEST(SolverKeys, BadValuesAreRefusedWithOneLineAtTheValue)
{
    // `says` is a part of the message and `at` the text whose first occurrence marks the expected
    // position. For the first case that is the opening quote of "sph", so the message must start
    // with "s.json:1:60: ". The misspelt key is the one case that points at a key, since there the
    // name is wrong and not the value.
    struct Bad { const char* text; const char* says; const char* at; };
    const Bad cases[] = {
        { R"({ "container": { "shape": "cube" }, "physics": { "solver": "sph" } })", "physics.solver: must be \"wcsph\" or \"dfsph\"", "\"sph\"" },
        { R"({ "container": { "shape": "cube" }, "physics": { "solver": 1 } })", "physics.solver: must be \"wcsph\" or \"dfsph\"", "1 }" },
        { R"({ "container": { "shape": "cube" }, "fluid": { "arrangement": "grid" } })", "fluid.arrangement: must be \"random\" or \"lattice\"", "\"grid\"" },
        { R"({ "container": { "shape": "cube" }, "physics": { "densityTolerance": 0 } })", "physics.densityTolerance: 0 is out of range; it must be more than 0 and at most 10 %", "0 }" },
        { R"({ "container": { "shape": "cube" }, "physics": { "divergenceTolerance": 11 } })", "physics.divergenceTolerance: 11 is out of range", "11" },
        { R"({ "container": { "shape": "cube" }, "physics": { "cfl": 1.5 } })", "physics.cfl: 1.5 is out of range; it must be more than 0 and at most 1", "1.5" },
        { R"({ "container": { "shape": "cube" }, "physics": { "maxDensityIterations": 0 } })", "physics.maxDensityIterations: 0 is out of range; it must be a whole number from 1 to 10000", "0 }" },
        { R"({ "container": { "shape": "cube" }, "physics": { "maxDivergenceIterations": 2.5 } })", "physics.maxDivergenceIterations: 2.5 is out of range", "2.5" },
        { R"({ "container": { "shape": "cube" }, "physics": { "solvr": "dfsph" } })", "did you mean \"solver\"?", "\"solvr\"" },
    };
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        ScenePreset preset;
        QString error;
        EXPECT_FALSE(parse(cases[n].text, preset, error)) << "case " << n;
        const QString where = QStringLiteral("s.json:%1: ").arg(positionOf(cases[n].text, cases[n].at));
        EXPECT_TRUE(error.startsWith(where)) << "case " << n << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(cases[n].says))) << "case " << n << ": " << error.toStdString();
    }
}
