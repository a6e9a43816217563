#include "tests/support/WindowFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <GL/gl.h>

// The readout (I) and the key list (H) in the real view, and the figures
// behind them.

namespace {

class ReadoutTest : public WindowFixture
{
protected:
    QImage frame()
    {
        window->step();
        view->makeCurrent();
        glFinish();
        return view->grabFrameBuffer().convertToFormat(QImage::Format_RGB32);
    }

    // Share of the pixels in a rectangle that are dark, as the overlays'
    // panels are and the light sky and grey floor behind them are not.
    static double darkShare(const QImage& image, const QRect& rect)
    {
        int dark = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                dark += qRed(p) < 70 && qGreen(p) < 70 && qBlue(p) < 70;
            }
        return double(dark) / (rect.width() * rect.height());
    }
};

} // namespace

TEST_F(ReadoutTest, OverlaysShowInTheTopLeftCornerOnlyWhenAskedFor)
{
    QTest::keyClick(view, Qt::Key_P); // paused: every frame shows the same
    ASSERT_TRUE(view->isPaused());
    frame();
    // Within the panel's first line, which it has from the first frame
    // ("measuring..." until a second of frames gives figures).
    const QRect readoutCorner(10, 10, 80, 24);
    const QRect helpArea(250, 12, 60, 60);
    const QImage plain = frame();
    EXPECT_LT(darkShare(plain, readoutCorner), 0.2);

    QTest::keyClick(view, Qt::Key_I);
    const QImage withReadout = frame();

    EXPECT_GT(darkShare(withReadout, readoutCorner), 0.6);
    // The rest of the view is the scene as before.
    const QRect far(view->width() / 2, view->height() / 2, 40, 40);
    EXPECT_EQ(withReadout.copy(far), plain.copy(far));

    // H adds the key list beside it; both go again with their keys.
    QTest::keyClick(view, Qt::Key_H);
    const QImage withBoth = frame();
    EXPECT_GT(darkShare(withBoth, helpArea), 0.6);
    QTest::keyClick(view, Qt::Key_I);
    QTest::keyClick(view, Qt::Key_H);
    frame();
    const QImage again = frame();
    EXPECT_LT(darkShare(again, readoutCorner), 0.2);
    // After the painter, the scene is drawn as before it.
    EXPECT_EQ(again.copy(far), plain.copy(far));
}

TEST_F(ReadoutTest, FiguresAgreeWithTheClockAndWithEachOther)
{
    QSignalSpy updated(view, &GLWidget::statsUpdated);
    QElapsedTimer timer;
    timer.start();
    // The summary covers the frames since the update before it: count
    // those, against the test's own clock, so that a slower or faster
    // stretch before it does not count.
    int frames = 0;
    qint64 windowStart = 0;
    while (updated.count() < 2 && timer.elapsed() < 60000) {
        window->step();
        ++frames;
        if (updated.count() == 1 && windowStart == 0) {
            windowStart = timer.nsecsElapsed();
            frames = 0;
        }
    }
    ASSERT_EQ(updated.count(), 2);
    const double measured = frames / (double(timer.nsecsElapsed() - windowStart) * 1e-9);
    const FrameStats::Summary& s = view->frameStats().summary();
    const float maxStep = shown()->fluid()->maxTimeStep();

    // The test's own count of frames against its own clock.
    EXPECT_GT(s.framesPerSecond, measured / 1.5);
    EXPECT_LT(s.framesPerSecond, measured * 1.5);
    // Every frame steps; the steps take part of the frame; the liquid never
    // runs ahead of the wall clock, nor further than the steps carry it.
    EXPECT_GE(s.stepsPerFrame, 1.0);
    EXPECT_GT(s.stepMilliseconds, 0.0);
    EXPECT_LT(s.stepsPerFrame * s.stepMilliseconds, 1000.0 / s.framesPerSecond);
    EXPECT_GT(s.drawMilliseconds, 0.0);
    EXPECT_GT(s.realTime, 0.0);
    EXPECT_LE(s.realTime, 1.0 + 1e-6);
    EXPECT_LE(s.realTime, s.stepsPerFrame * maxStep * s.framesPerSecond * (1.0 + 1e-6));
    EXPECT_EQ(s.surfaceMilliseconds, 0.0); // particles: no surface

    const QString line = view->statsLine();
    EXPECT_TRUE(line.startsWith(QStringLiteral("scene=\"Sphere\" look=particles fps="))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral(" particles=3000 "))) << line.toStdString();
}

TEST_F(ReadoutTest, SurfaceIsExtractedOncePerSteppedFrameAndNeverWhilePaused)
{
    const FluidSurface* fluid = &shown()->simulation().surface();
    QTest::keyClick(view, Qt::Key_M);
    window->step();
    const int afterFirst = fluid->extractions();
    EXPECT_EQ(afterFirst, 1);
    frames(3);
    EXPECT_EQ(fluid->extractions(), afterFirst + 3);

    // Paused, a turning camera costs only drawing.
    QTest::keyClick(view, Qt::Key_P);
    window->step();
    const int paused = fluid->extractions();
    for (int n = 0; n < 5; ++n) {
        shown()->camera()->localMatrix().rotate(5.0f, QVector3D(0.0f, 1.0f, 0.0f));
        window->step();
    }
    EXPECT_EQ(fluid->extractions(), paused);

    // Another scene shown paused gets its surface at once, from its own
    // particles, and only once.
    clickRow(1);
    const FluidSurface* cube = &shown()->simulation().surface();
    QTest::keyClick(view, Qt::Key_M);
    window->step();
    window->step();
    EXPECT_EQ(cube->extractions(), 1);
    EXPECT_GT(cube->polygonizer().vertexCount(), 0);
}

TEST_F(ReadoutTest, LiquidSlowedByItsOwnConstantsSaysWhy)
{
    // A stiffness of 1e30 with 300 particles in half the unit cube:
    // h = 0.09 * 10^(1/3) = 0.1939 m, and sound crosses 0.3 h in
    // 0.3 * 0.1939 / sqrt(1e30 / 998.29) = 1.84e-15 s, the longest step.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("stiff.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({ "container": { "shape": "cube" }, "fluid": { "particles": 300 }, "physics": { "stiffness": 1e30 } })");
    file.close();
    ASSERT_EQ(window->openFiles({ path }), 1);
    QTest::keyClick(view, Qt::Key_I);
    QSignalSpy updated(view, &GLWidget::statsUpdated);
    QElapsedTimer timer;
    timer.start();
    while (updated.count() < 1 && timer.elapsed() < 60000)
        window->step();
    ASSERT_EQ(updated.count(), 1);
    EXPECT_LT(view->frameStats().summary().realTime, 0.01);
    EXPECT_TRUE(view->readoutText().contains(QStringLiteral("\nlongest stable step 1.84e-15 s\n")))
        << view->readoutText().toStdString();

    // The Sphere scene, at about real time, says nothing of its step.
    clickRow(0);
    updated.clear();
    while (updated.count() < 2 && timer.elapsed() < 120000)
        window->step();
    EXPECT_FALSE(view->readoutText().contains(QStringLiteral("longest"))) << view->readoutText().toStdString();
}
