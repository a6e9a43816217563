/*
 * Sends synthetic mouse and key events to the view and checks what they do to the shown scene's
 * camera and liquid matrices, the view's flags and the particles. Expected drag results come from
 * ViewDrag's own functions, so these tests pin down the wiring: which button or key leads where,
 * and with which pointer offset and view size. A test usually copies the state, sends a press, a
 * move and a release, paints frames where the effect needs them, then compares. Untouched state is
 * compared exactly and recomputed matrices within a tolerance.
 */
#include "tests/support/WindowFixture.h"

#include "app/ViewDrag.h"

#include "Geometry/Geometry.h"

#include <QKeyEvent>
#include <QThread>
#include <QMatrix4x4>

#include <cmath>

namespace {

// Compares element by element, so a failure names each element that is off. The tolerance absorbs
// float rounding where the expected matrix is computed by another route than the view's.
void expectMatrixNear(const QMatrix4x4& expected, const QMatrix4x4& actual, float tolerance)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(expected(i, j), actual(i, j), tolerance) << "element (" << i << ", " << j << ")";
}

} // namespace

// Adds to the window fixture a view centre that lies on a whole pixel, access to the two matrices
// a drag can change, and key events with a chosen auto-repeat flag.
class ViewInputTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the lines below would go on to use a view that may not exist.
        if (HasFatalFailure())
            return;
        // An even view size puts the view centre on a pixel.
        const int w = view->width() % 2;
        const int h = view->height() % 2;
        // An odd side is made even by growing the window one pixel: a view 801 wide gives w = 1.
        // The events must be processed before the view's size is read again, and the assertions
        // below confirm that the view took up the extra pixel.
        if (w || h) {
            window->resize(window->width() + w, window->height() + h);
            QApplication::processEvents();
        }
        ASSERT_EQ(0, view->width() % 2);
        ASSERT_EQ(0, view->height() % 2);
        centre = QPoint(view->width() / 2, view->height() / 2);
    }

    // Both accessors return references to the live matrices. A test that needs the state before a
    // drag must copy it into a value, or it would compare the matrix with itself.
    QMatrix4x4& cameraMatrix() { return shown()->camera()->localMatrix(); }
    QMatrix4x4& fluidMatrix() { return shown()->fluid()->frame(); }

    // sendEvent delivers straight to the view and returns once it is handled, so neither keyboard
    // focus nor the event queue matters here.
    void keyPress(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(view, &event);
    }

    void keyRelease(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false)
    {
        QKeyEvent event(QEvent::KeyRelease, key, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(view, &event);
    }

    // In the view's own pixel coordinates, set by SetUp once the size is even.
    QPoint centre;
};

TEST_F(ViewInputTest, LeftDragOrbitsTheCameraAndRightDragZoomsIt)
{
    // The arithmetic is ViewDrag's (tested on its own); here each button
    // must reach it with the pointer's move and the view's size.
    const QMatrix4x4 before = cameraMatrix();
    const QMatrix4x4 fluidBefore = fluidMatrix();
    const QPoint from = centre + QPoint(100, 50);
    const QPoint to = centre + QPoint(107, 47);
    press(Qt::LeftButton, from);
    move(to);
    release(Qt::LeftButton, to);
    // The press fixes the starting point, so the move counts as (107 - 100, 47 - 50) = (7, -3).
    // The orbit goes on the left of the camera matrix, turning its position about the scene's
    // origin along with its axes.
    expectMatrixNear(ViewDrag::orbit(before, to.x(), to.y(), 7, -3, view->width(), view->height()) * before,
                     cameraMatrix(), 1e-6f);
    EXPECT_EQ(fluidBefore, fluidMatrix());

    const QMatrix4x4 orbited = cameraMatrix();
    press(Qt::RightButton, to);
    move(to + QPoint(0, 12));
    release(Qt::RightButton, to + QPoint(0, 12));
    QMatrix4x4 zoomed = orbited;
    // Zoom replaces the position column and leaves the axes alone: 12 pixels down scale the
    // distance by 1 + 12/60 = 1.2. It starts from the orbited matrix exactly as the view holds it,
    // so exact equality is fair.
    zoomed.setColumn(3, QVector4D(ViewDrag::zoom(orbited.column(3).toVector3D(), 12), 1.0f));
    EXPECT_EQ(zoomed, cameraMatrix());
}

TEST_F(ViewInputTest, MoveWithoutButtonChangesOnlyLastPosition)
{
    const QMatrix4x4 camera = cameraMatrix();
    const QMatrix4x4 fluid = fluidMatrix();
    move(centre + QPoint(33, -21));
    // The second move differs from the first by (37, 33), so a view that dragged without a button
    // would visibly change a matrix.
    move(centre + QPoint(70, 12));
    EXPECT_EQ(centre + QPoint(70, 12), view->lastMousePosition());
    EXPECT_EQ(camera, cameraMatrix());
    EXPECT_EQ(fluid, fluidMatrix());
    EXPECT_EQ(0, view->heldMouseButtons());
}

TEST_F(ViewInputTest, PressAndReleaseTrackButtonsAndPosition)
{
    press(Qt::LeftButton, QPoint(10, 20));
    EXPECT_EQ(int(Qt::LeftButton), view->heldMouseButtons());
    // The held buttons form a mask of Qt button bits, so the second press adds to the first and
    // each release takes out its own bit. Presses and releases also record the pointer's position,
    // which the next move is measured from.
    press(Qt::RightButton, QPoint(11, 21));
    EXPECT_EQ(int(Qt::LeftButton | Qt::RightButton), view->heldMouseButtons());
    EXPECT_EQ(QPoint(11, 21), view->lastMousePosition());
    release(Qt::LeftButton, QPoint(12, 22));
    EXPECT_EQ(int(Qt::RightButton), view->heldMouseButtons());
    EXPECT_EQ(QPoint(12, 22), view->lastMousePosition());
    release(Qt::RightButton, QPoint(13, 23));
    EXPECT_EQ(0, view->heldMouseButtons());
}

TEST_F(ViewInputTest, BothButtonsOrbitBeforeZoom)
{
    const QMatrix4x4 before = cameraMatrix();
    const QPoint from = centre + QPoint(60, -40);
    const QPoint to = centre + QPoint(66, -28); // dx = 6, dy = 12

    press(Qt::LeftButton, from);
    press(Qt::RightButton, from);
    move(to);
    release(Qt::LeftButton, to);
    release(Qt::RightButton, to);

    // One move serves both buttons: dy = 12 pitches the camera by -12/5 = -2.4 degrees and also
    // scales its distance by 1.2. The zoom is therefore fed the position the orbit produced.
    QMatrix4x4 expected = ViewDrag::orbit(before, to.x(), to.y(), 6, 12, view->width(), view->height()) * before;
    expected.setColumn(3, QVector4D(ViewDrag::zoom(expected.column(3).toVector3D(), 12), 1.0f));
    expectMatrixNear(expected, cameraMatrix(), 1e-6f);
}

TEST_F(ViewInputTest, SpaceWithLeftDragTurnsFluidNotCamera)
{
    const QMatrix4x4 camera = cameraMatrix();
    const QMatrix4x4 fluid = fluidMatrix();
    const QPoint from = centre + QPoint(-30, 40);
    const QPoint to = centre + QPoint(-22, 31);

    // Space has to be down before the move, since it decides which matrix the left drag turns.
    keyPress(Qt::Key_Space);
    ASSERT_TRUE(view->isRotatingFluid());
    press(Qt::LeftButton, from);
    move(to);
    release(Qt::LeftButton, to);

    EXPECT_EQ(camera, cameraMatrix());
    // L' = inverse(R) L
    const QMatrix4x4 r = ViewDrag::orbit(camera, to.x(), to.y(), 8, -9, view->width(), view->height());
    // Turning the liquid by inverse(R) looks the same as orbiting the camera by R, because
    // inverse(R C) L = inverse(C) inverse(R) L. The move is (-22 + 30, 31 - 40) = (8, -9).
    expectMatrixNear(r.inverted() * fluid, fluidMatrix(), 1e-6f);

    // Once Space is up, the same drag orbits the camera and leaves the fluid.
    keyRelease(Qt::Key_Space);
    const QMatrix4x4 turnedFluid = fluidMatrix();
    press(Qt::LeftButton, from);
    move(to);
    release(Qt::LeftButton, to);
    EXPECT_EQ(turnedFluid, fluidMatrix());
    // The same R still applies, because the camera it was computed from has not moved since.
    expectMatrixNear(r * camera, cameraMatrix(), 1e-6f);
}

TEST_F(ViewInputTest, TurnedFluidShowsInWorldMatricesEvenWhenPaused)
{
    keyPress(Qt::Key_P);
    keyPress(Qt::Key_Space);
    press(Qt::LeftButton, centre + QPoint(0, 10));
    move(centre + QPoint(25, 10));
    release(Qt::LeftButton, centre + QPoint(25, 10));
    // A paused step must still refresh the world matrices, or the turned liquid would be drawn in
    // its old place.
    window->step();
    Scene* scene = shown();
    EXPECT_EQ(fluidMatrix(), scene->fluid()->worldMatrix());
    // The container has to carry the same turn as the liquid, so that the walls tilt with what
    // they hold.
    EXPECT_EQ(scene->fluidNode()->worldMatrix(), scene->container()->worldMatrix());
    // Rules out a drag that did nothing, with which the comparisons above could pass on identity
    // matrices.
    EXPECT_FALSE(fluidMatrix().isIdentity());
}

TEST_F(ViewInputTest, SpaceArmsFluidTurnUntilAnyKeyIsReleased)
{
    EXPECT_FALSE(view->isRotatingFluid());
    keyPress(Qt::Key_Space);
    EXPECT_TRUE(view->isRotatingFluid());
    // Another key's press leaves the turn armed, but its release ends it, even though Space itself
    // was never released.
    keyPress(Qt::Key_A);
    EXPECT_TRUE(view->isRotatingFluid());
    keyRelease(Qt::Key_A);
    EXPECT_FALSE(view->isRotatingFluid());

    // Held Space: auto-repeat releases clear it, the repeated press sets it.
    keyPress(Qt::Key_Space);
    keyRelease(Qt::Key_Space, Qt::NoModifier, true);
    EXPECT_FALSE(view->isRotatingFluid());
    keyPress(Qt::Key_Space, Qt::NoModifier, true);
    EXPECT_TRUE(view->isRotatingFluid());
}

TEST_F(ViewInputTest, LetterKeysToggleAndBackWithOrWithoutShift)
{
    const Qt::KeyboardModifiers cases[] = {Qt::NoModifier, Qt::ShiftModifier};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        // Each pass must leave every toggle as it found it; these assertions stop the Shift pass
        // from starting in a switched state.
        ASSERT_EQ(0u, shown()->fluidNode()->drawMode());
        QTest::keyClick(view, Qt::Key_M, cases[i]);
        EXPECT_EQ(1u, shown()->fluidNode()->drawMode());
        QTest::keyClick(view, Qt::Key_M, cases[i]);
        EXPECT_EQ(0u, shown()->fluidNode()->drawMode());

        ASSERT_EQ(1.0f, shown()->fluidNode()->material().refractiveIndex());
        QTest::keyClick(view, Qt::Key_R, cases[i]);
        EXPECT_EQ(1.33f, shown()->fluidNode()->material().refractiveIndex());
        QTest::keyClick(view, Qt::Key_R, cases[i]);
        EXPECT_EQ(1.0f, shown()->fluidNode()->material().refractiveIndex());
        EXPECT_EQ(QColor(128, 128, 128, 255), shown()->fluidNode()->material().diffuse());

        ASSERT_FALSE(view->isPaused());
        QTest::keyClick(view, Qt::Key_P, cases[i]);
        EXPECT_TRUE(view->isPaused());
        QTest::keyClick(view, Qt::Key_P, cases[i]);
        EXPECT_FALSE(view->isPaused());
    }
}

TEST_F(ViewInputTest, ZeroKeyStopsEveryParticleInPlace)
{
    frames(4);
    SPH* fluid = shown()->fluid();
    const QVector<QVector3D> moving = velocities(fluid);
    // A vector built from a size alone holds zero vectors. The liquid must be moving first, or the
    // key would have nothing to stop and the test would prove nothing.
    ASSERT_NE(QVector<QVector3D>(moving.size()), moving);
    const QVector<QVector3D> where = positions(fluid);

    QTest::keyClick(view, Qt::Key_0);

    EXPECT_EQ(QVector<QVector3D>(moving.size()), velocities(fluid));
    EXPECT_EQ(where, positions(fluid));
}

TEST_F(ViewInputTest, PauseKeepsPaintingAndTickingButFreezesFluid)
{
    frames(1);
    QTest::keyClick(view, Qt::Key_P);
    ASSERT_TRUE(view->isPaused());
    SPH* fluid = shown()->fluid();
    const QVector<QVector3D> frozen = positions(fluid);

    // The sleep sets a lower bound on the frame time, so a clock that stood still during a pause
    // would fail the check after the step.
    QThread::msleep(20);
    window->step();
    EXPECT_GE(view->frameClock().frameSeconds(), 0.02f);
    frames(2);
    EXPECT_GT(view->frameClock().frameSeconds(), 0.0f);
    EXPECT_EQ(frozen, positions(fluid));

    QTest::keyClick(view, Qt::Key_P);
    frames(2);
    EXPECT_NE(frozen, positions(fluid));
}

TEST_F(ViewInputTest, FluidKeysStillActWhilePaused)
{
    // These frames give the particles speed, so that the 0 key has something to clear.
    frames(3);
    QTest::keyClick(view, Qt::Key_P);
    SPH* fluid = shown()->fluid();

    QTest::keyClick(view, Qt::Key_M);
    QTest::keyClick(view, Qt::Key_R);
    QTest::keyClick(view, Qt::Key_0);

    EXPECT_EQ(1u, shown()->fluidNode()->drawMode());
    EXPECT_EQ(1.33f, shown()->fluidNode()->material().refractiveIndex());
    EXPECT_EQ(QVector<QVector3D>(fluid->particleStore().count()), velocities(fluid));
    // A paused frame in surface mode draws the surface and moves nothing.
    const QVector<QVector3D> frozen = positions(fluid);
    window->step();
    EXPECT_EQ(frozen, positions(fluid));
}

TEST_F(ViewInputTest, InputWithoutSceneChangesNoScene)
{
    Scene* scene = shown();
    const QMatrix4x4 camera = cameraMatrix();
    // The scene pointer is kept from before, both to check that the detached scene stays unchanged
    // and to put it back at the end.
    view->setScene(nullptr);

    QTest::keyClick(view, Qt::Key_M);
    QTest::keyClick(view, Qt::Key_0);
    press(Qt::LeftButton, centre);
    const QPoint before = view->lastMousePosition();
    move(centre + QPoint(20, 20));
    release(Qt::LeftButton, centre + QPoint(20, 20));
    window->step();

    // The pointer is tracked even with no scene to act on.
    EXPECT_EQ(before, centre);
    EXPECT_EQ(0u, scene->fluidNode()->drawMode());
    EXPECT_EQ(camera, scene->camera()->localMatrix());
    view->setScene(scene);
}

TEST_F(ViewInputTest, TKeySwitchesBetweenRealTimeAndOneStepPerFrame)
{
    // How many steps a frame makes also depends on how long they take (the
    // budget); their length depends on the frame time and the mode alone.
    const float maxStep = shown()->fluid()->maxTimeStep();
    // Reads the clock afresh at each call and divides by the step count, so the last frame must
    // have made at least one step.
    auto stepLength = [&] {
        const FrameClock& clock = view->frameClock();
        return float(clock.simulatedSecondsThisFrame() / clock.stepsThisFrame());
    };
    ASSERT_TRUE(view->frameClock().isRealTime());
    QTest::keyClick(view, Qt::Key_T);
    EXPECT_FALSE(view->frameClock().isRealTime());
    // Slow frames now make one capped step each.
    for (int n = 0; n < 3; ++n) {
        // A 30 ms frame is longer than the 10 ms cap, so the single step is cut to the cap and the
        // liquid falls behind the wall clock.
        QThread::msleep(30);
        window->step();
        EXPECT_EQ(view->frameClock().stepsThisFrame(), 1);
        EXPECT_EQ(stepLength(), maxStep);
    }
    QTest::keyClick(view, Qt::Key_T);
    EXPECT_TRUE(view->frameClock().isRealTime());
    QThread::msleep(30);
    window->step();
    // 30 ms or more of frame against the 10 ms cap: equal shorter steps.
    const FrameClock::StepPlan plan = FrameClock::planSteps(view->frameClock().frameSeconds(), maxStep, true);
    EXPECT_GE(plan.count, 3);
    EXPECT_GE(view->frameClock().stepsThisFrame(), 1);
    // The budget may stop a frame before all planned steps are made, so the count is only bounded
    // by the plan, while the length of each step must match it.
    EXPECT_LE(view->frameClock().stepsThisFrame(), plan.count);
    EXPECT_FLOAT_EQ(stepLength(), plan.seconds);
}

TEST_F(ViewInputTest, BackspaceRestartsOnlyTheShownScenesLiquid)
{
    // The cylinder has not been shown yet: its particles are where they
    // started.
    const QVector<QVector3D> start = positions(sceneAt(2)->fluid());
    // The cube runs first, so its liquid has left its start and a restart that reached other
    // scenes would show in its positions.
    clickRow(1);
    frames(2);
    Scene* cube = shown();
    clickRow(2);
    frames(2);
    Scene* cylinder = shown();
    SPH* fluid = cylinder->fluid();
    // Tip the liquid and let it slosh.
    QTest::keyPress(view, Qt::Key_Space);
    press(Qt::LeftButton, centre);
    move(centre + QPoint(60, 10));
    release(Qt::LeftButton, centre + QPoint(60, 10));
    QTest::keyRelease(view, Qt::Key_Space);
    frames(5);
    // Confirms that the drag really tipped the liquid, so that the identity after the restart
    // means something.
    ASSERT_FALSE(fluid->frame().isIdentity());
    const QMatrix4x4 camera = cameraMatrix();
    const QVector<QVector3D> cubeWhere = positions(cube->fluid());

    QTest::keyClick(view, Qt::Key_Backspace);

    // Where it started, at rest, untilted.
    EXPECT_TRUE(fluid->frame().isIdentity());
    EXPECT_EQ(QVector<QVector3D>(fluid->particleStore().count()), velocities(fluid));
    EXPECT_EQ(start, positions(fluid));
    // The camera stays where the user put it; the other scenes are untouched.
    EXPECT_EQ(camera, cameraMatrix());
    EXPECT_EQ(cubeWhere, positions(cube->fluid()));
}

TEST_F(ViewInputTest, IAndHShowAndHideTheReadoutAndTheKeyList)
{
    EXPECT_FALSE(view->isReadoutVisible());
    EXPECT_FALSE(view->isHelpVisible());
    QTest::keyClick(view, Qt::Key_I);
    EXPECT_TRUE(view->isReadoutVisible());
    QTest::keyClick(view, Qt::Key_H);
    EXPECT_TRUE(view->isHelpVisible());
    QTest::keyClick(view, Qt::Key_I);
    QTest::keyClick(view, Qt::Key_H);
    EXPECT_FALSE(view->isReadoutVisible());
    EXPECT_FALSE(view->isHelpVisible());
    // Every key the list names is one the view handles.
    const QString help = GLWidget::helpText();
    // The colon ties a single letter to its entry in the list; a bare capital could match anywhere
    // in the text.
    for (const char* key : { "M:", "R:", "0:", "P:", "T:", "I:", "H:", "O:", "Backspace:", "Space" })
        EXPECT_TRUE(help.contains(QString::fromLatin1(key))) << key;
}
