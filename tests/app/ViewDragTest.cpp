#include "app/ViewDrag.h"

#include <gtest/gtest.h>

#include <QMatrix4x4>
#include <QPoint>
#include <QVector3D>
#include <QVector4D>

#include <cmath>
#include <string>

// The orbit and zoom arithmetic of a drag, without a window, against an
// oracle in plain double-precision matrices that shares no code with it.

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

namespace {

// A view of this size, its centre on a pixel.
const int viewWidth = 800;
const int viewHeight = 600;
const QPoint centre(viewWidth / 2, viewHeight / 2);

QMatrix4x4 startCamera()
{
    // The scenes' camera: eye (0, 2, -2) looking at the origin, y up.
    QMatrix4x4 view;
    view.lookAt(QVector3D(0.0f, 2.0f, -2.0f), QVector3D(0.0f, 0.0f, 0.0f), QVector3D(0.0f, 1.0f, 0.0f));
    return view.inverted();
}

// A drag from `from` to `to` applied to the camera, as the view applies it.
QMatrix4x4 orbited(const QMatrix4x4& camera, const QPoint& from, const QPoint& to)
{
    return ViewDrag::orbit(camera, to.x(), to.y(), to.x() - from.x(), to.y() - from.y(), viewWidth, viewHeight)
        * camera;
}

} // namespace

TEST(ViewDrag, OrbitIsTheRotationOfThePointerMove)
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
    QMatrix4x4 tilted = startCamera();
    tilted.rotate(37.0f, QVector3D(0.2f, 1.0f, -0.4f));
    for (const QMatrix4x4& before : { startCamera(), tilted }) {
        for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
            SCOPED_TRACE("case " + std::to_string(i));
            const QPoint from = centre + cases[i].from;
            const QPoint to = centre + cases[i].to;
            const QMatrix4x4 after = orbited(before, from, to);
            const Mat3 r = expectedOrbit(before, to.x(), to.y(), to.x() - from.x(), to.y() - from.y(), viewWidth,
                                         viewHeight);
            expectMatrixNear(applyOnLeft(r, before), after, 2e-5f);
            // An orbit keeps the distance from the scene origin.
            EXPECT_NEAR(before.column(3).toVector3D().length(), after.column(3).toVector3D().length(), 1e-5f);
        }
    }
}

TEST(ViewDrag, DragRightMovesCameraToItsLeftAndDragDownRaisesIt)
{
    const QMatrix4x4 start = startCamera();
    const QVector3D right = start.column(0).toVector3D();
    const QVector3D up = start.column(1).toVector3D();
    const QVector3D position = start.column(3).toVector3D();

    // Along the centre row: a pure turn of 1 degree about the camera's up axis.
    const QMatrix4x4 turned = orbited(start, centre + QPoint(-20, 0), centre + QPoint(-15, 0));
    const QVector3D afterRight = turned.column(3).toVector3D();
    EXPECT_LT(QVector3D::dotProduct(afterRight - position, right), 0.0f);
    // A turn about the up axis leaves that axis alone: no roll.
    expectNear(up, turned.column(1).toVector3D(), 1e-6f);
    // The chord of 1 degree at distance sqrt 8: 2 sqrt 8 sin(0.5 deg).
    EXPECT_NEAR(2.0 * std::sqrt(8.0) * std::sin(0.5 * M_PI / 180.0), (afterRight - position).length(), 1e-5);

    // Along the centre column: 1 degree about the camera's right axis.
    const QMatrix4x4 raised = orbited(start, centre + QPoint(0, 30), centre + QPoint(0, 35));
    const QVector3D afterDown = raised.column(3).toVector3D();
    EXPECT_GT(QVector3D::dotProduct(afterDown - position, up), 0.0f);
    expectNear(right, raised.column(0).toVector3D(), 1e-6f);
}

TEST(ViewDrag, ZoomScalesDistanceWithinBounds)
{
    const QVector3D position = startCamera().column(3).toVector3D();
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
        {0, start},          // no motion
    };
    const QVector3D direction = position.normalized();
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        const QVector3D moved = ViewDrag::zoom(position, cases[i].dy);
        EXPECT_NEAR(cases[i].distance, moved.length(), 1e-5 * cases[i].distance);
        expectNear(direction, moved.normalized(), 1e-6f);
    }
}

TEST(ViewDrag, ZoomToTheNearestBoundCanBeUndone)
{
    const QVector3D initial = startCamera().column(3).toVector3D();
    const QVector3D nearest = ViewDrag::zoom(initial, -60); // would reach the origin: 0.1
    EXPECT_NEAR(0.1f, nearest.length(), 1e-6f);
    const QVector3D back = ViewDrag::zoom(nearest, 60);     // k = 2: 0.2
    EXPECT_NEAR(0.2f, back.length(), 1e-6f);
    expectNear(initial.normalized(), back.normalized(), 1e-6f);
}
