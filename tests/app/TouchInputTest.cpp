#include "tests/support/WindowFixture.h"

#include <QProcess>

#include <cmath>

// Pushing, pouring and draining from the real X server: xdotool moves the
// one pointer and holds keys, so these tests run alone (RUN_SERIAL).

namespace {

bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

class TouchInputTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        window->activateWindow();
        view->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void TearDown() override
    {
        // Nothing stays held for the next test.
        xdotool({ "keyup", "shift", "keyup", "f", "keyup", "d", "mouseup", "1" });
        QApplication::processEvents();
        WindowFixture::TearDown();
    }

    // The pointer to a point of the view, in screen pixels.
    QStringList to(const QPoint& inView) const
    {
        const QPoint screen = view->mapToGlobal(inView);
        return { "mousemove", "--sync", QString::number(screen.x()), QString::number(screen.y()) };
    }

    // One frame, read back.
    QImage picture()
    {
        window->step();
        view->makeCurrent();
        glFinish();
        return view->grabFrameBuffer().convertToFormat(QImage::Format_RGB32);
    }

    // Lets the X server's events arrive, then paints frames.
    void settle(int count)
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        frames(count);
    }
};

} // namespace

TEST_F(TouchInputTest, ShiftDragPushesTheLiquidAwayAndLeavesNoParticleInsideTheBall)
{
    frames(30);
    SPH* fluid = shown()->fluid();
    // The view's middle looks at the liquid in the Sphere scene's bottom.
    const QPoint start(view->width() / 2, view->height() / 2 + view->height() / 8);
    ASSERT_TRUE(xdotool(to(start) + QStringList { "keydown", "shift", "mousedown", "1" }));
    settle(0);
    ASSERT_TRUE(view->pushGesture().isActive());
    ASSERT_TRUE(fluid->pusher().isActive());
    const QVector3D first = fluid->pusher().centre();
    const float radius = fluid->pusher().radius();
    // It starts where the pointer's ray met the liquid: some particle's
    // sphere touches the ball's centre.
    float nearest = INFINITY;
    for (const QVector3D& p : positions(fluid))
        nearest = std::min(nearest, (p - first).length());
    EXPECT_LT(nearest, 0.05f);

    // Drag it across, a few frames at each stop, counting the stops at
    // which liquid lay around the ball one frame after it arrived. Counted
    // after the stop's last frame, the ball had pushed its clearance past
    // half its radius in some runs and in none in others, with the wall
    // clock's frames.
    int stopsInTheLiquid = 0;
    float nearestAtAnyStop = INFINITY;
    for (int step = 1; step <= 6; ++step) {
        ASSERT_TRUE(xdotool(to(start + QPoint(step * view->width() / 40, 0))));
        settle(1);
        float nearestNow = INFINITY;
        for (const QVector3D& p : positions(fluid))
            nearestNow = std::min(nearestNow, (p - fluid->pusher().centre()).length());
        frames(5);
        nearestAtAnyStop = std::min(nearestAtAnyStop, nearestNow);
        stopsInTheLiquid += nearestNow < 1.5f * radius;
    }
    // The ball moved, in the view's plane, through the liquid.
    EXPECT_GT((fluid->pusher().centre() - first).length(), 0.05f);
    EXPECT_GT(stopsInTheLiquid, 0) << "nearest particle " << nearestAtAnyStop << ", ball radius " << radius;
    const QVector3D centre = fluid->pusher().centre();
    int inside = 0;
    for (const QVector3D& p : positions(fluid))
        inside += (p - centre).length() < radius * 0.999f && fluid->placedContainer().contains(p * 1.01f);
    EXPECT_EQ(inside, 0);
    ASSERT_TRUE(xdotool({ "mouseup", "1", "keyup", "shift" }));
    settle(1);
    EXPECT_FALSE(view->pushGesture().isActive());
    EXPECT_FALSE(fluid->pusher().isActive());
}

TEST_F(TouchInputTest, WhilePausedTheBallFollowsThePointerAndMovesNothingAndTheWheelSizesIt)
{
    frames(10);
    QTest::keyClick(view, Qt::Key_P);
    ASSERT_TRUE(view->isPaused());
    SPH* fluid = shown()->fluid();
    const QVector<QVector3D> before = positions(fluid);
    const QPoint start(view->width() / 2, view->height() / 2);
    ASSERT_TRUE(xdotool(to(start) + QStringList { "keydown", "shift", "mousedown", "1" }));
    settle(2);
    ASSERT_TRUE(fluid->pusher().isActive());
    const float radius = fluid->pusher().radius();
    // Wheel up twice: a tenth larger each notch.
    ASSERT_TRUE(xdotool({ "click", "4", "click", "4" }));
    settle(1);
    EXPECT_NEAR(fluid->pusher().radius(), radius * 1.21f, radius * 1e-4f);
    const QVector3D first = fluid->pusher().centre();
    ASSERT_TRUE(xdotool(to(start + QPoint(60, -30))));
    settle(3);
    EXPECT_GT((fluid->pusher().centre() - first).length(), 0.02f);
    EXPECT_EQ(positions(fluid), before);
    // The ball is drawn while it is held, and only then: with nothing else
    // moving, the two pictures differ where it is.
    const QImage withBall = picture();
    ASSERT_TRUE(xdotool({ "mouseup", "1", "keyup", "shift" }));
    settle(1);
    const QImage withoutBall = picture();
    int changed = 0;
    for (int y = 0; y < withBall.height(); ++y)
        for (int x = 0; x < withBall.width(); ++x)
            changed += withBall.pixel(x, y) != withoutBall.pixel(x, y);
    EXPECT_GT(changed, 200);
    // The wheel's size stays for the next ball, within its bounds.
    for (int n = 0; n < 40; ++n)
        ASSERT_TRUE(xdotool({ "click", "5" }));
    settle(1);
    EXPECT_FLOAT_EQ(view->pushGesture().sizeShare(), PushGesture::smallestShare);
}

TEST_F(TouchInputTest, HoldingFPoursAndHoldingDDrainsAndBackspacePutsTheStartBack)
{
    // The cylinder, tipped so that the drain has liquid to take.
    clickRow(2);
    view->setFocus();
    SPH* fluid = shown()->fluid();
    const int start = fluid->particleStore().count();
    fluid->frame().rotate(20.0f, 0.0f, 0.0f, 1.0f);

    ASSERT_TRUE(xdotool({ "keydown", "d" }));
    settle(0);
    EXPECT_TRUE(fluid->isDraining());
    for (int f = 0; f < 15; ++f)
        settle(1);
    ASSERT_TRUE(xdotool({ "keyup", "d" }));
    settle(0);
    EXPECT_FALSE(fluid->isDraining());
    const int drained = fluid->particleStore().count();
    EXPECT_LT(drained, start);

    ASSERT_TRUE(xdotool({ "keydown", "f" }));
    settle(0);
    EXPECT_TRUE(fluid->isPouring());
    for (int f = 0; f < 15; ++f) {
        QTest::qSleep(20);
        settle(1);
    }
    ASSERT_TRUE(xdotool({ "keyup", "f" }));
    settle(0);
    EXPECT_FALSE(fluid->isPouring());
    EXPECT_GT(fluid->particleStore().count(), drained);

    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_EQ(fluid->particleStore().count(), start);
}

TEST_F(TouchInputTest, ReadoutAndHelpNameTheTapAndTheNewKeys)
{
    SPH* fluid = shown()->fluid();
    fluid->setMaxParticles(5000);
    const QString help = GLWidget::helpText();
    for (const char* key : { "Shift + left drag", "F held", "D held" })
        EXPECT_TRUE(help.contains(QString::fromLatin1(key))) << key;
    // The Sphere scene pours a tenth of its 3000 particles a second.
    EXPECT_TRUE(view->readoutText().contains(QStringLiteral("tap 300 particles/s, cap 5000")))
        << view->readoutText().toStdString();
    QTest::keyPress(view, Qt::Key_F);
    EXPECT_TRUE(fluid->isPouring());
    EXPECT_TRUE(view->readoutText().contains(QStringLiteral("cap 5000: pouring")));
    QTest::keyRelease(view, Qt::Key_F);
    EXPECT_FALSE(fluid->isPouring());
    // An auto-repeated release while the key is still down keeps pouring.
    QTest::keyPress(view, Qt::Key_F);
    QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_F, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(view, &repeated);
    EXPECT_TRUE(fluid->isPouring());
    QTest::keyRelease(view, Qt::Key_F);
    // Leaving the scene lets go of everything.
    QTest::keyPress(view, Qt::Key_D);
    clickRow(1);
    EXPECT_FALSE(fluid->isDraining());
}
