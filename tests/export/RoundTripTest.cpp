/*
 * Every RunCase is simulated twice: by the program as a separate process, writing into a folder of
 * its own, and in this process, where the same steps are taken and the particles and surface are
 * dumped beside a list of frame times. readBack() then sets the two folders against each other and
 * reports counts, which the test compares with numbers worked out from the case. Scene, tilt, step
 * length and frame numbering must match on both sides, so a change to one needs the same change to
 * the other.
 */
#include "ExportTestSupport.h"
#include "export/ExportFormats.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>
#include <ostream>

// Short headless runs of every scene, read back by the readers users have
// (VTK for .vtp and .ply, XML for the .pvd) and compared bit for bit with
// the same scene stepped here, built as the window builds it.

using namespace exporttest;

namespace {

// A zero or null in the last four fields leaves that option off the command line, so the program's
// own default is tested. gtest finds PrintTo by argument-dependent lookup, so it has to stay in
// the same namespace as this type.
struct RunCase
{
    const char* scene;
    int steps;
    int every;
    float tilt;   // degrees
    bool surface;
    int particles; // 0: the scene's own
    float dt;      // 0: the scene's longest step
    int threads;   // 0: all
    const char* formats = nullptr; // --formats; null: the default
};

// Names the case in test listings: the scene and what differs from a plain run.
void PrintTo(const RunCase& c, std::ostream* os)
{
    *os << c.scene << " steps=" << c.steps << " every=" << c.every << " tilt=" << c.tilt
        << (c.surface ? " surface" : "");
    if (c.particles)
        *os << " particles=" << c.particles;
    if (c.dt > 0.0f)
        *os << " dt=" << c.dt;
    if (c.threads)
        *os << " threads=" << c.threads;
    if (c.formats)
        *os << " formats=" << c.formats;
}

// Pads the number to six digits: stem "frame" and frame 3 give frame_000003.
QString frameName(const char* stem, int frame)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(stem)).arg(frame, 6, 10, QLatin1Char('0'));
}

} // namespace

class RoundTrip : public ::testing::TestWithParam<RunCase>
{
};

TEST_P(RoundTrip, EveryFileReadsBackAsTheParticlesAndTrianglesInMemory)
{
    const RunCase& c = GetParam();
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QString run = temporary.filePath(QStringLiteral("run"));
    const QString expected = temporary.filePath(QStringLiteral("expected"));
    ASSERT_TRUE(QDir().mkpath(expected));

    QStringList arguments { "--headless", "--scene", QString::fromLatin1(c.scene), "--steps", QString::number(c.steps),
                            "--every", QString::number(c.every), "--tilt", QString::number(double(c.tilt)),
                            "--out", run };
    if (c.surface)
        arguments << "--surface";
    if (c.particles > 0)
        arguments << "--particles" << QString::number(c.particles);
    // Nine significant digits bring a float back exactly: 0.004f goes out as 0.00400000019. Fewer
    // could give the program a slightly different step, and the bit for bit comparison would fail.
    if (c.dt > 0.0f)
        arguments << "--dt" << QString::number(double(c.dt), 'g', 9);
    if (c.threads > 0)
        arguments << "--threads" << QString::number(c.threads);
    // Without --formats these defaults stand for what the program writes, so the two must agree.
    ExportFormats formats;
    if (c.formats) {
        arguments << "--formats" << QString::fromLatin1(c.formats);
        QString why;
        ASSERT_TRUE(ExportFormats::parse(QString::fromLatin1(c.formats), formats, why));
    }
    const ProgramResult result = runProgram(arguments);
    ASSERT_TRUE(result.finished);
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();

    // The same run here, from the scenes as the window builds them.
    const ScenePreset* preset = ScenePreset::find(QString::fromLatin1(c.scene));
    ASSERT_NE(preset, nullptr);
    std::vector<std::unique_ptr<Simulation>> scenes;
    Simulation* scene = nullptr;
    if (c.particles > 0) {
        scenes.push_back(preset->withParticleCount(c.particles).createSimulation());
        scene = scenes.back().get();
    } else {
        scenes = windowScenes();
        // The pointer's distance from the first preset is the scene's index, so find() must return
        // an element of all() itself and windowScenes() must keep that order. All scenes are built
        // because their starting positions come from one rand() sequence, the Cube's after the
        // Sphere's.
        scene = scenes[size_t(preset - &ScenePreset::all()[0])].get();
    }
    SPH* fluid = &scene->fluid();
    fluid->frame().rotate(c.tilt, 0.0f, 0.0f, 1.0f);
    const float dt = c.dt > 0.0f ? c.dt : scene->preset().physics.maxTimeStep;

    QFile times(expected + QStringLiteral("/times.txt"));
    ASSERT_TRUE(times.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream timeLines(&times);
    int frames = 0;
    for (int step = 0; step <= c.steps; ++step) {
        if (step > 0)
            fluid->step(dt);
        // Step 0 is a frame too, the starting positions: 6 steps with every = 3 give frames at
        // steps 0, 3 and 6.
        if (step % c.every != 0)
            continue;
        // Must come before the dump, which reads the triangles from the polygonizer.
        if (c.surface)
            scene->surface().update();
        if (formats.vtp || formats.ply)
            dumpFrame(expected, frameName("frame", frames), frameName("surface", frames), *fluid,
                      scene->surface().polygonizer(), c.surface);
        timeLines << frameName("frame", frames) << ".vtp " << QString::number(double(step) * double(dt), 'g', 17)
                  << '\n';
        ++frames;
    }
    // The reader is another process, so the lines must leave the stream and the file before it
    // starts.
    timeLines.flush();
    times.close();

    const ProgramResult check = readBack(run, expected);
    ASSERT_TRUE(check.finished);
    EXPECT_EQ(check.status, 0) << check.out.toStdString() << check.err.toStdString();
    // Every particle and surface file was compared, not merely read; the
    // .vdb files are read (their values are checked in the .vdb tests).
    const int compared = frames * (int(formats.vtp) + int(formats.ply) + int(formats.ply && c.surface));
    // The Cube row with vtp,ply,vdb has 3 frames: 3 * (1 + 1 + 1) = 9 files compared, and 9 + 3 *
    // 2 = 15 read. The vdb-only row has 4 frames, 0 compared and 8 read.
    const int files = compared + frames * (formats.vdb ? 2 : 0);
    EXPECT_TRUE(check.out.contains(QStringLiteral("read back %1 files, %2 of them against memory; %3 frames listed")
                                       .arg(files)
                                       .arg(compared)
                                       .arg(frames)))
        << check.out.toStdString();
}

// In each row steps is a multiple of every, so the last step is also a frame. The thread count
// goes only to the program, so the rows with 1 and 2 also require results that don't depend on it.
INSTANTIATE_TEST_SUITE_P(Scenes, RoundTrip,
                         ::testing::Values(RunCase { "Sphere", 6, 3, 0.0f, true, 0, 0.0f, 0 },
                                           RunCase { "Cube", 6, 2, 30.0f, false, 0, 0.0f, 0 },
                                           RunCase { "Cylinder", 4, 4, -15.0f, true, 0, 0.0f, 1 },
                                           RunCase { "Sphere - High resolution", 2, 1, 10.0f, true, 0, 0.0f, 0 },
                                           RunCase { "Sphere", 4, 2, 20.0f, false, 2000, 0.004f, 2 },
                                           RunCase { "Cube", 4, 2, 10.0f, true, 0, 0.0f, 0, "vtp,ply,vdb" },
                                           RunCase { "Cylinder", 3, 1, -20.0f, false, 0, 0.0f, 0, "vdb" }));
