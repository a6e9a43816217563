#include "RecordingFixture.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>

// Recording while the liquid runs at the window's own pace, with a writer
// that falls behind: the frames between the start and the stop are all
// written, complete, whatever the writer's lag.

using namespace exporttest;

namespace {

// The slowest set of files: the .vdb frames take the writer longer than
// the window takes to draw a frame.
ExportFormats everyFormat()
{
    ExportFormats formats;
    formats.vdb = true;
    return formats;
}

QString number(int frame)
{
    return QStringLiteral("%1").arg(frame, 6, 10, QLatin1Char('0'));
}

// Every file of `frames` frames in every format, the surface with each.
QStringList allFiles(int frames)
{
    QStringList names { QStringLiteral("frames.pvd"), QStringLiteral("run.json") };
    for (int k = 0; k < frames; ++k)
        names << QStringLiteral("frame_%1.ply").arg(number(k)) << QStringLiteral("frame_%1.vtp").arg(number(k))
              << QStringLiteral("surface_%1.ply").arg(number(k)) << QStringLiteral("liquid_%1.vdb").arg(number(k))
              << QStringLiteral("particles_%1.vdb").arg(number(k));
    names.sort();
    return names;
}

// Paints frames until `done` holds, or a minute has passed.
template <typename Condition>
bool paintUntil(MainWindow& window, Condition done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 60000)
            return false;
        QTest::qSleep(3);
        window.step();
    }
    return true;
}

} // namespace

TEST_F(RecordingTest, EveryFrameBetweenStartAndStopIsWrittenWhileTheLiquidRuns)
{
    view->setRecordingFormats(everyFormat());
    QTest::keyClick(view, Qt::Key_M);
    GLWidget* keys = window->findChild<GLWidget*>(QStringLiteral("glWidget"));
    ASSERT_EQ(keys, view);
    QTest::keyClick(keys, Qt::Key_E);
    Recorder& recorder = view->recorder();
    ASSERT_TRUE(recorder.isRecording()) << recorder.failure().toStdString();

    // Each frame that stepped, as it was in memory, and its time: the sum
    // of the steps' simulated seconds since the start.
    QTemporaryDir expected;
    ASSERT_TRUE(expected.isValid());
    QFile times(expected.filePath(QStringLiteral("times.txt")));
    ASSERT_TRUE(times.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream timeLines(&times);
    timeLines.setRealNumberPrecision(17);
    double time = 0.0;
    int stepped = 0;
    bool sawLag = false;
    for (int f = 0; f < 16; ++f) {
        QTest::qSleep(3);
        window->step();
        if (view->frameClock().stepsThisFrame() == 0)
            continue;
        time += view->frameClock().simulatedSecondsThisFrame();
        dumpFrame(expected.path(), QStringLiteral("frame_") + number(stepped), QStringLiteral("surface_") + number(stepped),
                  *shown()->fluid(), shown()->simulation().surface().polygonizer(), true);
        timeLines << "frame_" << number(stepped) << ".vtp " << time << '\n';
        ++stepped;
        sawLag = sawLag || view->readoutText().contains(QStringLiteral(" frames behind ("));
    }
    timeLines.flush();
    times.close();
    ASSERT_GT(stepped, 10);
    EXPECT_EQ(recorder.frameCount(), stepped);
    // The writer could not keep up, and the readout said so.
    EXPECT_TRUE(sawLag) << view->readoutText().toStdString();

    QTest::keyClick(keys, Qt::Key_E);
    EXPECT_FALSE(recorder.isRecording());
    ASSERT_TRUE(recorder.isFinishing());
    EXPECT_TRUE(view->readoutText().contains(QStringLiteral("finishing the recording: ")))
        << view->readoutText().toStdString();
    ASSERT_TRUE(paintUntil(*window, [&] { return !recorder.isFinishing(); }));
    EXPECT_TRUE(recorder.failure().isEmpty()) << recorder.failure().toStdString();
    EXPECT_EQ(recorder.frameCount(), stepped);

    const QString folder = recorder.folder();
    EXPECT_EQ(listTree(folder), allFiles(stepped));
    const ProgramResult check = readBack(folder, expected.path());
    ASSERT_TRUE(check.finished);
    EXPECT_EQ(check.status, 0) << check.out.toStdString() << check.err.toStdString();
    // Three files per frame against memory, and the two .vdb files read.
    EXPECT_TRUE(check.out.contains(QStringLiteral("read back %1 files, %2 of them against memory; %3 frames listed")
                                       .arg(5 * stepped)
                                       .arg(3 * stepped)
                                       .arg(stepped)))
        << check.out.toStdString();
}

// Closing the window while frames are left to write asks whether to wait
// or to stop; either way every file in the folder is complete and listed.
TEST_F(RecordingTest, ClosingWhileFramesAreLeftAsksToWaitOrStop)
{
    const char* const answers[] = { "waitForRecording", "stopRecording" };
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        if (window->isHidden()) {
            window = std::make_unique<MainWindow>();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
            view = window->findChild<GLWidget*>(QStringLiteral("glWidget"));
        }
        view->setRecordingFormats(everyFormat());
        QTest::keyClick(view, Qt::Key_M);
        QTest::keyClick(view, Qt::Key_E);
        Recorder& recorder = view->recorder();
        ASSERT_TRUE(recorder.isRecording());
        frames(6);
        // Closed while the writer is behind.
        ASSERT_TRUE(paintUntil(*window, [&] { return recorder.framesQueued() > 0; }));
        const int taken = recorder.frameCount();
        const int behind = recorder.framesQueued();

        window->close();
        QMessageBox* question = window->findChild<QMessageBox*>(QStringLiteral("recordingQuestion"));
        ASSERT_NE(question, nullptr);
        EXPECT_TRUE(question->isVisible());
        EXPECT_FALSE(window->isHidden());
        EXPECT_FALSE(recorder.isRecording());
        const QString folder = recorder.folder();
        QPushButton* button = question->findChild<QPushButton*>(QString::fromLatin1(answer));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(paintUntil(*window, [&] { return window->isHidden(); }));
        EXPECT_FALSE(recorder.isFinishing());
        EXPECT_TRUE(recorder.failure().isEmpty()) << recorder.failure().toStdString();

        // Waiting writes every frame; stopping, those written before the
        // answer and the one being written then.
        const int written = recorder.frameCount();
        if (QLatin1String(answer) == QLatin1String("waitForRecording"))
            EXPECT_EQ(written, taken);
        else
            EXPECT_LE(written, taken);
        EXPECT_GE(written, taken - behind);
        EXPECT_EQ(listTree(folder), allFiles(written));
        const ProgramResult check = readBack(folder);
        ASSERT_TRUE(check.finished);
        EXPECT_EQ(check.status, 0) << check.out.toStdString() << check.err.toStdString();
        EXPECT_TRUE(check.out.contains(QStringLiteral("%1 frames listed").arg(written))) << check.out.toStdString();
    }
}
