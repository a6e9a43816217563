/*
 * Checks the camera's projection against the perspective formula and its placement against a
 * hand-computed basis. The projection is read straight after construction or resize(), while
 * placement needs lookAt() followed by a walk from the root before worldMatrix() is read. Expected
 * values are worked out independently or taken from a second camera.
 */
#include "render/Camera.h"

#include <gtest/gtest.h>

#include <QMatrix4x4>
#include <QVector3D>

#include <cmath>

namespace {

void expectNear(const QVector3D& expected, const QVector3D& actual, float tolerance)
{
    EXPECT_NEAR(expected.x(), actual.x(), tolerance);
    EXPECT_NEAR(expected.y(), actual.y(), tolerance);
    EXPECT_NEAR(expected.z(), actual.z(), tolerance);
}

} // namespace

TEST(Camera, ProjectionFor800x600MatchesPerspectiveFormula)
{
    AbstractObject root(nullptr);
    Camera camera(&root, 45.0f, 800, 600, 0.01f, 200.0f);
    const QMatrix4x4& p = camera.projectionMatrix();

    // f = cot(22.5 deg) = 1 + sqrt(2); m00 = f / (800 / 600); m11 = f.
    const double f = 1.0 + std::sqrt(2.0);
    // With f = 2.41421 this is 2.41421 x 0.75 = 1.81066, smaller than m11 because the view is
    // wider than it is high.
    EXPECT_NEAR(f * 600.0 / 800.0, p(0, 0), 1e-5);
    EXPECT_NEAR(f, p(1, 1), 1e-5);
    // m22 = -(far + near) / (far - near) = -200.01 / 199.99.
    EXPECT_NEAR(-200.01 / 199.99, p(2, 2), 1e-5);
    // m23 = -2 far near / (far - near) = -4 / 199.99.
    EXPECT_NEAR(-4.0 / 199.99, p(2, 3), 1e-6);
    // This row puts -z into w, so the later division by w shrinks things with their distance in
    // front of the eye.
    EXPECT_EQ(-1.0f, p(3, 2));
    EXPECT_EQ(0.0f, p(3, 3));
    EXPECT_EQ(0.0f, p(0, 1));
    EXPECT_EQ(0.0f, p(0, 2));
    EXPECT_EQ(0.0f, p(1, 2));
    EXPECT_EQ(0.0f, p(3, 0));
}

TEST(Camera, ResizeTo1024x512GivesAspectTwoAndKeepsLens)
{
    AbstractObject root(nullptr);
    Camera camera(&root, 45.0f, 800, 600, 0.01f, 200.0f);
    // A copy, not a reference as below: resize() changes the matrix that a reference would show.
    const QMatrix4x4 before = camera.projectionMatrix();

    camera.resize(1024, 512);

    const QMatrix4x4& p = camera.projectionMatrix();
    // Aspect = m11 / m00 = 1024 / 512 = 2.
    EXPECT_FLOAT_EQ(2.0f, p(1, 1) / p(0, 0));
    // The field of view is vertical, so a new aspect leaves m11 alone and only m00 moves, from
    // 1.81066 to 2.41421 / 2 = 1.20711.
    EXPECT_EQ(before(1, 1), p(1, 1));
    EXPECT_EQ(before(2, 2), p(2, 2));
    EXPECT_EQ(before(2, 3), p(2, 3));
    EXPECT_EQ(1024u, camera.width());
    EXPECT_EQ(512u, camera.height());
    EXPECT_EQ(45.0f, camera.fieldOfView());
    EXPECT_EQ(0.01f, camera.nearPlane());
    EXPECT_EQ(200.0f, camera.farPlane());
}

TEST(Camera, ZeroHeightGivesFiniteProjectionWithAspectOverHeightOne)
{
    AbstractObject root(nullptr);
    Camera camera(&root, 45.0f, 800, 600, 0.01f, 200.0f);
    // A height of 1 gives an aspect of 800, which is what a height of 0 must produce as well.
    Camera reference(&root, 45.0f, 800, 1, 0.01f, 200.0f);

    camera.resize(800, 0);

    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // Checked separately because two equal infinities would pass the comparison below.
            EXPECT_TRUE(std::isfinite(camera.projectionMatrix()(row, column)));
            EXPECT_EQ(reference.projectionMatrix()(row, column), camera.projectionMatrix()(row, column));
        }
    }
}

TEST(Camera, LookAtPlacesEyeAndAxesInWorld)
{
    AbstractObject root(nullptr);
    Camera camera(&root, 45.0f, 800, 600, 0.01f, 200.0f);

    camera.lookAt(QVector3D(0, 2, -2), QVector3D(0, 0, 0), QVector3D(0, 1, 0));
    // The camera is a child of root, so this walk reaches it and brings its world matrix up to
    // date.
    root.updateWorldMatrix();

    const QMatrix4x4& world = camera.worldMatrix();
    const float tolerance = 1e-5f;
    EXPECT_NEAR(0.0f, world(0, 3), tolerance);
    EXPECT_NEAR(2.0f, world(1, 3), tolerance);
    EXPECT_NEAR(-2.0f, world(2, 3), tolerance);
    EXPECT_NEAR(1.0f, world(3, 3), tolerance);

    // backward = normalise(eye - centre) = (0, 1, -1) / sqrt 2;
    // right = normalise(forward x up) = (-1, 0, 0); up = right x forward = (0, 1, 1) / sqrt 2.
    const float r = float(1.0 / std::sqrt(2.0));
    // Columns 0, 1 and 2 of the world matrix are the camera's right, up and backward axes in world
    // space; column 3 is the eye.
    expectNear(QVector3D(-1, 0, 0), world.column(0).toVector3D(), tolerance);
    expectNear(QVector3D(0, r, r), world.column(1).toVector3D(), tolerance);
    expectNear(QVector3D(0, r, -r), world.column(2).toVector3D(), tolerance);

    expectNear(QVector3D(0, 0, 0), world.inverted().map(QVector3D(0, 2, -2)), tolerance);
    // The look-at centre lies straight ahead, at distance sqrt 8.
    expectNear(QVector3D(0, 0, -std::sqrt(8.0f)), world.inverted().map(QVector3D(0, 0, 0)), tolerance);
}

TEST(Camera, LookAtFollowsParentPlacement)
{
    AbstractObject root(nullptr);
    root.localMatrix().translate(10.0f, 0.0f, 0.0f);
    Camera camera(&root, 45.0f, 800, 600, 0.01f, 200.0f);

    camera.lookAt(QVector3D(0, 2, -2), QVector3D(0, 0, 0), QVector3D(0, 1, 0));
    root.updateWorldMatrix();

    // The points given to lookAt() are in the parent's space, so the parent's shift is added: (0,
    // 2, -2) + (10, 0, 0) = (10, 2, -2).
    expectNear(QVector3D(10, 2, -2), camera.worldMatrix().column(3).toVector3D(), 1e-5f);
}
