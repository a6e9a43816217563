#include "RecordingFixture.h"

#include <QTemporaryDir>
#include <QTemporaryFile>

#include <csignal>
#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

// Recording in the real window (E), and the window against a headless run
// of the same scene.

using namespace exporttest;

namespace {

QStringList frameFiles(int frames, const QList<int>& surfaces)
{
    QStringList names;
    for (int k = 0; k < frames; ++k) {
        const QString number = QStringLiteral("%1").arg(k, 6, 10, QLatin1Char('0'));
        names << QStringLiteral("frame_%1.ply").arg(number) << QStringLiteral("frame_%1.vtp").arg(number);
        if (surfaces.contains(k))
            names << QStringLiteral("surface_%1.ply").arg(number);
    }
    names << QStringLiteral("frames.pvd");
    names.sort();
    return names;
}

// Standard error of this process, caught in a file for a while.
class CapturedStandardError
{
public:
    CapturedStandardError()
    {
        file.open();
        std::fflush(stderr);
        saved = dup(STDERR_FILENO);
        dup2(file.handle(), STDERR_FILENO);
    }
    QString release()
    {
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        file.seek(0);
        return QString::fromLocal8Bit(file.readAll());
    }

private:
    QTemporaryFile file;
    int saved = -1;
};

} // namespace

TEST_F(RecordingTest, EveryFrameThatStepsIsWrittenCompleteAndListed)
{
    QTest::keyClick(view, Qt::Key_E);
    const Recorder& recorder = view->recorder();
    ASSERT_TRUE(recorder.isRecording()) << recorder.failure().toStdString();
    const QString folder = recorder.folder();
    EXPECT_EQ(QFileInfo(folder).absolutePath(), documents());
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral("Sphere 20"))) << folder.toStdString();
    EXPECT_TRUE(view->isReadoutVisible());

    frames(4);
    // A paused frame shows the same liquid at the same time: not written.
    QTest::keyClick(view, Qt::Key_P);
    frames(2);
    QTest::keyClick(view, Qt::Key_P);
    // In surface mode the surface goes with the particles.
    QTest::keyClick(view, Qt::Key_M);
    frames(2);
    EXPECT_EQ(recorder.frameCount(), 6);
    EXPECT_TRUE(recorder.statusText().startsWith(QStringLiteral("recording: 6 frames\n")))
        << recorder.statusText().toStdString();
    EXPECT_TRUE(recorder.statusText().contains(QDir::toNativeSeparators(folder)));

    // The last frame's files hold the particles and surface now in memory.
    QTemporaryDir expected;
    ASSERT_TRUE(expected.isValid());
    dumpFrame(expected.path(), QStringLiteral("frame_000005"), QStringLiteral("surface_000005"), *shown()->fluid(),
              shown()->simulation().surface().polygonizer(), true);

    QTest::keyClick(view, Qt::Key_E);
    EXPECT_FALSE(recorder.isRecording());
    frames(2);
    view->recorder().waitForWriter();
    EXPECT_FALSE(recorder.isFinishing());
    EXPECT_EQ(recorder.frameCount(), 6);
    EXPECT_EQ(listTree(folder), frameFiles(6, { 4, 5 }));
    const ProgramResult check = readBack(folder, expected.path());
    EXPECT_EQ(check.status, 0) << check.out.toStdString() << check.err.toStdString();
    EXPECT_TRUE(check.out.contains(QStringLiteral("read back 14 files, 3 of them against memory; 6 frames listed")))
        << check.out.toStdString();
}

TEST_F(RecordingTest, RecordingWhilePouringWritesEachFrameWithThatFramesParticles)
{
    // A tall box with room to pour into.
    QTemporaryDir files;
    QFile scene(files.filePath(QStringLiteral("tall.json")));
    ASSERT_TRUE(scene.open(QIODevice::WriteOnly));
    scene.write(R"({ "name": "Tall", "container": { "shape": "cube", "scale": [1, 2, 1] },
                     "fluid": { "particles": 800, "fill": 0.2 } })");
    scene.close();
    ASSERT_EQ(window->openFiles({ scene.fileName() }), 1);
    const int start = shown()->fluid()->particleStore().count();

    QTest::keyClick(view, Qt::Key_E);
    const Recorder& recorder = view->recorder();
    ASSERT_TRUE(recorder.isRecording());
    // F held: pouring until it is let go.
    QTest::keyPress(view, Qt::Key_F);
    ASSERT_TRUE(shown()->fluid()->isPouring());
    QTemporaryDir expected;
    ASSERT_TRUE(expected.isValid());
    QList<int> counts;
    for (int f = 0; f < 8; ++f) {
        // Frames long enough for a layer from the tap each.
        QTest::qSleep(80);
        window->step();
        const int frame = recorder.frameCount() - 1;
        dumpFrame(expected.path(), QStringLiteral("frame_%1").arg(frame, 6, 10, QLatin1Char('0')), QString(),
                  *shown()->fluid(), shown()->simulation().surface().polygonizer(), false);
        counts << shown()->fluid()->particleStore().count();
    }
    QTest::keyRelease(view, Qt::Key_F);
    EXPECT_FALSE(shown()->fluid()->isPouring());
    QTest::keyClick(view, Qt::Key_E);
    view->recorder().waitForWriter();
    ASSERT_EQ(recorder.frameCount(), 8);
    EXPECT_GT(counts.last(), counts.first());
    EXPECT_GE(counts.first(), start);

    // Every frame's files hold that frame's particles, as many as it had.
    const ProgramResult check = readBack(recorder.folder(), expected.path());
    EXPECT_EQ(check.status, 0) << check.out.toStdString() << check.err.toStdString();
    // The .vtp and the .ply of each frame.
    EXPECT_TRUE(check.out.contains(QStringLiteral("16 of them against memory"))) << check.out.toStdString();
}

TEST_F(RecordingTest, AFailedWriteStopsTheRecordingAndTheProgramGoesOn)
{
    QTest::keyClick(view, Qt::Key_E);
    const Recorder& recorder = view->recorder();
    ASSERT_TRUE(recorder.isRecording());
    frames(2);
    view->recorder().waitForWriter();
    ASSERT_EQ(recorder.framesWritten(), 2);

    // A full disk: no file may grow past 50 kB (the .vtp of 3000 particles
    // is about 133 kB). The program ignores SIGXFSZ; so must this test.
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const rlimit full { 50000, saved.rlim_max };
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    CapturedStandardError err;
    QTest::qSleep(3);
    window->step();
    // The writer fails on its own thread; the window hears of it a frame
    // or so later.
    view->recorder().waitForWriter();
    const QString said = err.release();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, savedSignal);

    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(said.count(QLatin1Char('\n')), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("recording stopped after 2 frames"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("frame_000002.vtp"))) << said.toStdString();
    EXPECT_TRUE(recorder.statusText().contains(QStringLiteral("File too large"))) << recorder.statusText().toStdString();

    // The program goes on: the liquid keeps moving, nothing more is written.
    const QVector<QVector3D> before = positions(shown()->fluid());
    frames(3);
    EXPECT_NE(positions(shown()->fluid()), before);
    EXPECT_EQ(listTree(recorder.folder()), frameFiles(2, {}));
    const ProgramResult check = readBack(recorder.folder());
    EXPECT_EQ(check.status, 0) << check.out.toStdString();

    // E starts a new recording in a new folder.
    QTest::keyClick(view, Qt::Key_E);
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_TRUE(recorder.failure().isEmpty());
    QTest::keyClick(view, Qt::Key_E);
}

// One code path for the physics: the window, made to take one step of the
// scene's longest step per frame (a clock whose frames all last a second,
// one step per frame), records the same particles and surface bit for bit
// as a headless run of as many steps.
TEST_F(RecordingTest, WindowAndHeadlessRunStepTheSameLiquid)
{
    const int steps = 12;
    const float tilt = 25.0f;
    clickRow(1); // Cube: its starting positions come after the Sphere's
    ASSERT_EQ(shown(), sceneAt(1));
    SPH* fluid = shown()->fluid();
    // From the starting positions, whatever frames the window has shown.
    QTest::keyClick(view, Qt::Key_Backspace);
    fluid->frame().rotate(tilt, 0.0f, 0.0f, 1.0f);
    qint64 fakeTime = 0;
    view->frameClock() = FrameClock([&fakeTime] { return fakeTime += 1000000000; });
    QTest::keyClick(view, Qt::Key_T);
    ASSERT_FALSE(view->frameClock().isRealTime());
    QTest::keyClick(view, Qt::Key_M);
    QTest::keyClick(view, Qt::Key_E);
    for (int i = 0; i < steps; ++i)
        window->step();
    const Recorder& recorder = view->recorder();
    ASSERT_EQ(recorder.frameCount(), steps);
    QTest::keyClick(view, Qt::Key_E);
    view->recorder().waitForWriter();
    ASSERT_EQ(recorder.frameCount(), steps);

    QTemporaryDir headless;
    ASSERT_TRUE(headless.isValid());
    const QString out = headless.filePath(QStringLiteral("run"));
    const ProgramResult run = runProgram({ "--headless", "--scene", "Cube", "--steps", QString::number(steps),
                                           "--every", QString::number(steps), "--tilt", QString::number(double(tilt)),
                                           "--surface", "--out", out });
    ASSERT_EQ(run.status, 0) << run.err.toStdString();

    auto bytes = [](const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    };
    const QString last = QStringLiteral("%1").arg(steps - 1, 6, 10, QLatin1Char('0'));
    for (const char* stem : { "frame_%1.vtp", "frame_%1.ply", "surface_%1.ply" }) {
        const QByteArray window = bytes(recorder.folder() + QLatin1Char('/') + QString::fromLatin1(stem).arg(last));
        const QByteArray alone = bytes(out + QLatin1Char('/') + QString::fromLatin1(stem).arg(QStringLiteral("000001")));
        EXPECT_FALSE(window.isEmpty()) << stem;
        EXPECT_TRUE(window == alone) << stem;
    }
    // And at the same simulated time.
    const QByteArray windowIndex = bytes(recorder.folder() + QStringLiteral("/frames.pvd"));
    const QByteArray headlessIndex = bytes(out + QStringLiteral("/frames.pvd"));
    const QRegularExpression lastTime(QStringLiteral("timestep=\"([^\"]+)\"[^\\n]*\\n  </Collection>"));
    const QString windowTime = lastTime.match(QString::fromLatin1(windowIndex)).captured(1);
    EXPECT_FALSE(windowTime.isEmpty());
    EXPECT_EQ(windowTime, lastTime.match(QString::fromLatin1(headlessIndex)).captured(1));
}

TEST_F(RecordingTest, VdbFramesAreRecordedInEitherLook)
{
    ExportFormats formats;
    formats.vtp = formats.ply = false;
    formats.vdb = true;
    view->setRecordingFormats(formats);
    // The particle look draws no surface; the .vdb frames need one all the
    // same.
    ASSERT_EQ(shown()->fluidNode()->drawMode(), 0u);
    QTest::keyClick(view, Qt::Key_E);
    for (int i = 0; i < 3; ++i)
        window->step();
    const Recorder& recorder = view->recorder();
    ASSERT_EQ(recorder.frameCount(), 3) << recorder.failure().toStdString();
    QTest::keyClick(view, Qt::Key_E);
    ASSERT_FALSE(recorder.isRecording());
    view->recorder().waitForWriter();
    ASSERT_EQ(recorder.frameCount(), 3) << recorder.failure().toStdString();

    QStringList names { "run.json" };
    for (int k = 0; k < 3; ++k)
        names << QStringLiteral("liquid_%1.vdb").arg(k, 6, 10, QLatin1Char('0'))
              << QStringLiteral("particles_%1.vdb").arg(k, 6, 10, QLatin1Char('0'));
    names.sort();
    EXPECT_EQ(listTree(recorder.folder()), names);
    const ProgramResult check = readBack(recorder.folder());
    ASSERT_TRUE(check.finished);
    EXPECT_EQ(check.status, 0) << check.out.toStdString() << check.err.toStdString();
    EXPECT_TRUE(check.out.contains(QStringLiteral("read back 6 files, 0 of them against memory; 3 frames listed")))
        << check.out.toStdString();
}
