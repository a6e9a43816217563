#include "WindowFixture.h"

#include "Geometry/Geometry.h"

#include <QKeyEvent>
#include <QThread>
#include <QMatrix4x4>

#include <cmath>

namespace {

// Plain 3 x 3 double matrices for an oracle that shares no code with the view.
struct Mat3 {
    double m[3][3];
};

Mat3 multiply(const Mat3& a, const Mat3& b)
{
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

Mat3 transpose(const Mat3& a)
{
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[j][i];
    return r;
}

// Rodrigues: R = cos t I + sin t [k]x + (1 - cos t) k k^T, k the unit axis.
Mat3 axisRotation(const QVector3D& axis, double degrees)
{
    const double length = std::sqrt(double(axis.x()) * axis.x() + double(axis.y()) * axis.y()
                                    + double(axis.z()) * axis.z());
    const double k[3] = {axis.x() / length, axis.y() / length, axis.z() / length};
    const double t = degrees * M_PI / 180.0;
    const double c = std::cos(t);
    const double s = std::sin(t);
    const double cross[3][3] = {{0, -k[2], k[1]}, {k[2], 0, -k[0]}, {-k[1], k[0], 0}};
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = (i == j ? c : 0.0) + s * cross[i][j] + (1.0 - c) * k[i] * k[j];
    return r;
}

Mat3 rotationPart(const QMatrix4x4& a)
{
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a(i, j);
    return r;
}

// The orbit of one pointer move to (x, y) by (dx, dy) in a view of the given
// size, for a camera placed by C: rotations of -dx/5 degrees about the
// camera's up axis, -dy/5 about its right axis and the roll about its
// backward axis, composed in that order.
Mat3 expectedOrbit(const QMatrix4x4& camera, int x, int y, int dx, int dy, int width, int height)
{
    const double cx = width / 2.0;
    const double cy = height / 2.0;
    const double c = (x - cx) * dy - (y - cy) * dx;
    const double roll = (c < 0 ? -1.0 : 1.0) * std::sqrt(std::fabs(c)) / 35.0;
    const Mat3 yaw = axisRotation(camera.column(1).toVector3D(), -dx / 5.0);
    const Mat3 pitch = axisRotation(camera.column(0).toVector3D(), -dy / 5.0);
    const Mat3 rollRotation = axisRotation(camera.column(2).toVector3D(), roll);
    return multiply(multiply(yaw, pitch), rollRotation);
}

// R applied on the left of a rigid placement: rotation part and position.
QMatrix4x4 applyOnLeft(const Mat3& r, const QMatrix4x4& a)
{
    const Mat3 rotated = multiply(r, rotationPart(a));
    QMatrix4x4 result;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            result(i, j) = float(rotated.m[i][j]);
        result(i, 3) = float(r.m[i][0] * a(0, 3) + r.m[i][1] * a(1, 3) + r.m[i][2] * a(2, 3));
    }
    return result;
}

void expectMatrixNear(const QMatrix4x4& expected, const QMatrix4x4& actual, float tolerance)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(expected(i, j), actual(i, j), tolerance) << "element (" << i << ", " << j << ")";
}

void expectNear(const QVector3D& expected, const QVector3D& actual, float tolerance)
{
    EXPECT_NEAR(expected.x(), actual.x(), tolerance);
    EXPECT_NEAR(expected.y(), actual.y(), tolerance);
    EXPECT_NEAR(expected.z(), actual.z(), tolerance);
}

} // namespace

class ViewInputTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        // An even view size puts the view centre on a pixel.
        const int w = view->width() % 2;
        const int h = view->height() % 2;
        if (w || h) {
            window->resize(window->width() + w, window->height() + h);
            QApplication::processEvents();
        }
        ASSERT_EQ(0, view->width() % 2);
        ASSERT_EQ(0, view->height() % 2);
        centre = QPoint(view->width() / 2, view->height() / 2);
    }

    QMatrix4x4& cameraMatrix() { return shown()->camera()->localMatrix(); }
    QMatrix4x4& fluidMatrix() { return shown()->fluid()->localMatrix(); }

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

    QPoint centre;
};

TEST_F(ViewInputTest, LeftDragOrbitsCameraByTheRotationOfThePointerMove)
{
    // Pointer offsets from the view centre: press at `from`, move to `to`.
    struct DragCase {
        QPoint from;
        QPoint to;
    };
    const DragCase cases[] = {
        {{100, 50}, {107, 47}},    // general move, with roll
        {{40, 30}, {80, 60}},      // radial: c = 40 * 30 - 30 * 40 = 0, no roll
        {{-10, 20}, {0, 0}},       // ends on the centre: c = 0
        {{0, -50}, {6, -50}},      // sideways above the centre: c = 300
        {{100, 0}, {100, 5}},      // down on the right: clockwise, c = 500
        {{-80, 10}, {-95, -12}},   // counter-clockwise on the left
        {{5, 5}, {5, 5}},          // no motion at all
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        const QMatrix4x4 before = cameraMatrix();
        const QMatrix4x4 fluidBefore = fluidMatrix();
        const QPoint from = centre + cases[i].from;
        const QPoint to = centre + cases[i].to;

        press(Qt::LeftButton, from);
        move(to);
        release(Qt::LeftButton, to);

        const Mat3 r = expectedOrbit(before, to.x(), to.y(), to.x() - from.x(), to.y() - from.y(),
                                     view->width(), view->height());
        expectMatrixNear(applyOnLeft(r, before), cameraMatrix(), 2e-5f);
        EXPECT_EQ(fluidBefore, fluidMatrix());
        // An orbit keeps the distance from the scene origin.
        EXPECT_NEAR(before.column(3).toVector3D().length(), cameraMatrix().column(3).toVector3D().length(), 1e-5f);
    }
}

TEST_F(ViewInputTest, DragRightMovesCameraToItsLeftAndDragDownRaisesIt)
{
    const QMatrix4x4 start = cameraMatrix();
    const QVector3D right = start.column(0).toVector3D();
    const QVector3D up = start.column(1).toVector3D();
    const QVector3D position = start.column(3).toVector3D();

    // Along the centre row: a pure turn of 1 degree about the camera's up axis.
    press(Qt::LeftButton, centre + QPoint(-20, 0));
    move(centre + QPoint(-15, 0));
    release(Qt::LeftButton, centre + QPoint(-15, 0));
    const QVector3D afterRight = cameraMatrix().column(3).toVector3D();
    EXPECT_LT(QVector3D::dotProduct(afterRight - position, right), 0.0f);
    // A turn about the up axis leaves that axis alone: no roll.
    expectNear(up, cameraMatrix().column(1).toVector3D(), 1e-6f);
    // The chord of 1 degree at distance sqrt 8: 2 sqrt 8 sin(0.5 deg).
    EXPECT_NEAR(2.0 * std::sqrt(8.0) * std::sin(0.5 * M_PI / 180.0), (afterRight - position).length(), 1e-5);

    cameraMatrix() = start;
    // Along the centre column: 1 degree about the camera's right axis.
    press(Qt::LeftButton, centre + QPoint(0, 30));
    move(centre + QPoint(0, 35));
    release(Qt::LeftButton, centre + QPoint(0, 35));
    const QVector3D afterDown = cameraMatrix().column(3).toVector3D();
    EXPECT_GT(QVector3D::dotProduct(afterDown - position, up), 0.0f);
    expectNear(right, cameraMatrix().column(0).toVector3D(), 1e-6f);
}

TEST_F(ViewInputTest, MoveWithoutButtonChangesOnlyLastPosition)
{
    const QMatrix4x4 camera = cameraMatrix();
    const QMatrix4x4 fluid = fluidMatrix();
    move(centre + QPoint(33, -21));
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
    press(Qt::RightButton, QPoint(11, 21));
    EXPECT_EQ(int(Qt::LeftButton | Qt::RightButton), view->heldMouseButtons());
    EXPECT_EQ(QPoint(11, 21), view->lastMousePosition());
    release(Qt::LeftButton, QPoint(12, 22));
    EXPECT_EQ(int(Qt::RightButton), view->heldMouseButtons());
    EXPECT_EQ(QPoint(12, 22), view->lastMousePosition());
    release(Qt::RightButton, QPoint(13, 23));
    EXPECT_EQ(0, view->heldMouseButtons());
}

TEST_F(ViewInputTest, RightDragScalesDistanceWithinBounds)
{
    const double start = std::sqrt(8.0); // |(0, 2, -2)|
    struct ZoomCase {
        int dy;
        double distance;
    };
    const ZoomCase cases[] = {
        {30, start * 1.5},   // k = 1 + 30/60
        {-30, start * 0.5},  // k = 1 - 30/60
        {12, start * 1.2},   // k = 1 + 12/60
        {-60, 0.1},          // k = 0 would reach the origin: stops at 0.1
        {-120, 0.1},         // k = -1 would pass through it: stops at 0.1
        {-59, 0.1},          // k = 1/60: 0.047, below 0.1
        {1200, 45.0},        // k = 21: 59.4, beyond 45
    };
    const QMatrix4x4 initial = cameraMatrix();
    const QVector3D direction = initial.column(3).toVector3D().normalized();
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        cameraMatrix() = initial;
        const QPoint from = centre + QPoint(0, -cases[i].dy / 2);
        const QPoint to = from + QPoint(0, cases[i].dy);

        press(Qt::RightButton, from);
        move(to);
        release(Qt::RightButton, to);

        const QVector3D position = cameraMatrix().column(3).toVector3D();
        EXPECT_NEAR(cases[i].distance, position.length(), 1e-5 * cases[i].distance);
        expectNear(direction, position.normalized(), 1e-6f);
        EXPECT_EQ(1.0f, cameraMatrix()(3, 3));
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(initial.column(column), cameraMatrix().column(column)) << "column " << column;
    }
}

TEST_F(ViewInputTest, ZoomToNearestBoundCanBeUndone)
{
    const QVector3D initial = cameraMatrix().column(3).toVector3D();
    press(Qt::RightButton, centre);
    move(centre + QPoint(0, -60));  // would reach the origin: 0.1
    EXPECT_NEAR(0.1f, cameraMatrix().column(3).toVector3D().length(), 1e-6f);
    move(centre);                   // k = 2: 0.2
    EXPECT_NEAR(0.2f, cameraMatrix().column(3).toVector3D().length(), 1e-6f);
    expectNear(initial.normalized(), cameraMatrix().column(3).toVector3D().normalized(), 1e-6f);
    release(Qt::RightButton, centre);
}

TEST_F(ViewInputTest, BothButtonsOrbitBeforeZoom)
{
    const QMatrix4x4 before = cameraMatrix();
    const QPoint from = centre + QPoint(60, -40);
    const QPoint to = centre + QPoint(66, -28); // dx = 6, dy = 12: k = 1.2

    press(Qt::LeftButton, from);
    press(Qt::RightButton, from);
    move(to);
    release(Qt::LeftButton, to);
    release(Qt::RightButton, to);

    QMatrix4x4 expected = applyOnLeft(expectedOrbit(before, to.x(), to.y(), 6, 12, view->width(), view->height()),
                                      before);
    expected.setColumn(3, QVector4D(expected.column(3).toVector3D() * 1.2f, 1.0f));
    expectMatrixNear(expected, cameraMatrix(), 2e-5f);
}

TEST_F(ViewInputTest, SpaceWithLeftDragTurnsFluidNotCamera)
{
    const QMatrix4x4 camera = cameraMatrix();
    const QMatrix4x4 fluid = fluidMatrix();
    const QPoint from = centre + QPoint(-30, 40);
    const QPoint to = centre + QPoint(-22, 31);

    keyPress(Qt::Key_Space);
    ASSERT_TRUE(view->isRotatingFluid());
    press(Qt::LeftButton, from);
    move(to);
    release(Qt::LeftButton, to);

    EXPECT_EQ(camera, cameraMatrix());
    // L' = inverse(R) L; a rotation's inverse is its transpose.
    const Mat3 r = expectedOrbit(camera, to.x(), to.y(), 8, -9, view->width(), view->height());
    expectMatrixNear(applyOnLeft(transpose(r), fluid), fluidMatrix(), 2e-5f);

    // Once Space is up, the same drag orbits the camera and leaves the fluid.
    keyRelease(Qt::Key_Space);
    const QMatrix4x4 turnedFluid = fluidMatrix();
    press(Qt::LeftButton, from);
    move(to);
    release(Qt::LeftButton, to);
    EXPECT_EQ(turnedFluid, fluidMatrix());
    expectMatrixNear(applyOnLeft(r, camera), cameraMatrix(), 2e-5f);
}

TEST_F(ViewInputTest, TurnedFluidShowsInWorldMatricesEvenWhenPaused)
{
    keyPress(Qt::Key_P);
    keyPress(Qt::Key_Space);
    press(Qt::LeftButton, centre + QPoint(0, 10));
    move(centre + QPoint(25, 10));
    release(Qt::LeftButton, centre + QPoint(25, 10));
    window->step();
    Scene* scene = shown();
    EXPECT_EQ(fluidMatrix(), scene->fluid()->worldMatrix());
    EXPECT_EQ(scene->fluid()->worldMatrix(), scene->fluid()->container()->worldMatrix());
    EXPECT_FALSE(fluidMatrix().isIdentity());
}

TEST_F(ViewInputTest, SpaceArmsFluidTurnUntilAnyKeyIsReleased)
{
    EXPECT_FALSE(view->isRotatingFluid());
    keyPress(Qt::Key_Space);
    EXPECT_TRUE(view->isRotatingFluid());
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
    SPH* fluid = shown()->fluid();
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        ASSERT_EQ(0u, fluid->drawMode());
        QTest::keyClick(view, Qt::Key_M, cases[i]);
        EXPECT_EQ(1u, fluid->drawMode());
        QTest::keyClick(view, Qt::Key_M, cases[i]);
        EXPECT_EQ(0u, fluid->drawMode());

        ASSERT_EQ(1.0f, fluid->material().refractiveIndex());
        QTest::keyClick(view, Qt::Key_R, cases[i]);
        EXPECT_EQ(1.33f, fluid->material().refractiveIndex());
        QTest::keyClick(view, Qt::Key_R, cases[i]);
        EXPECT_EQ(1.0f, fluid->material().refractiveIndex());
        EXPECT_EQ(QColor(128, 128, 128, 255), fluid->material().diffuse());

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
    frames(3);
    QTest::keyClick(view, Qt::Key_P);
    SPH* fluid = shown()->fluid();

    QTest::keyClick(view, Qt::Key_M);
    QTest::keyClick(view, Qt::Key_R);
    QTest::keyClick(view, Qt::Key_0);

    EXPECT_EQ(1u, fluid->drawMode());
    EXPECT_EQ(1.33f, fluid->material().refractiveIndex());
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
    view->setScene(nullptr);

    QTest::keyClick(view, Qt::Key_M);
    QTest::keyClick(view, Qt::Key_0);
    press(Qt::LeftButton, centre);
    const QPoint before = view->lastMousePosition();
    move(centre + QPoint(20, 20));
    release(Qt::LeftButton, centre + QPoint(20, 20));
    window->step();

    EXPECT_EQ(before, centre);
    EXPECT_EQ(0u, scene->fluid()->drawMode());
    EXPECT_EQ(camera, scene->camera()->localMatrix());
    view->setScene(scene);
}

TEST_F(ViewInputTest, TKeySwitchesBetweenRealTimeAndOneStepPerFrame)
{
    // How many steps a frame makes also depends on how long they take (the
    // budget); their length depends on the frame time and the mode alone.
    const float maxStep = shown()->fluid()->maxTimeStep();
    auto stepLength = [&] {
        const FrameClock& clock = view->frameClock();
        return float(clock.simulatedSecondsThisFrame() / clock.stepsThisFrame());
    };
    ASSERT_TRUE(view->frameClock().isRealTime());
    QTest::keyClick(view, Qt::Key_T);
    EXPECT_FALSE(view->frameClock().isRealTime());
    // Slow frames now make one capped step each.
    for (int n = 0; n < 3; ++n) {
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
    EXPECT_LE(view->frameClock().stepsThisFrame(), plan.count);
    EXPECT_FLOAT_EQ(stepLength(), plan.seconds);
}

TEST_F(ViewInputTest, BackspaceRestartsOnlyTheShownScenesLiquid)
{
    // The cylinder has not been shown yet: its particles are where they
    // started.
    const QVector<QVector3D> start = positions(sceneAt(2)->fluid());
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
    ASSERT_FALSE(fluid->localMatrix().isIdentity());
    const QMatrix4x4 camera = cameraMatrix();
    const QVector<QVector3D> cubeWhere = positions(cube->fluid());

    QTest::keyClick(view, Qt::Key_Backspace);

    // Where it started, at rest, untilted.
    EXPECT_TRUE(fluid->localMatrix().isIdentity());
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
    for (const char* key : { "M:", "R:", "0:", "P:", "T:", "I:", "H:", "Backspace:", "Space" })
        EXPECT_TRUE(help.contains(QString::fromLatin1(key))) << key;
}
