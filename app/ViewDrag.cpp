#include "app/ViewDrag.h"

#include <QVector4D>

#include <algorithm>
#include <cmath>

QMatrix4x4 ViewDrag::orbit(const QMatrix4x4& camera, int x, int y, int dx, int dy, int width, int height)
{
    const QVector3D right = camera.column(0).toVector3D();
    const QVector3D up = camera.column(1).toVector3D();
    const QVector3D backward = camera.column(2).toVector3D();

    // Roll from the cross product of the pointer's offset from the view
    // centre with its motion: positive when circling clockwise on screen.
    const float cx = float(width) / 2.0f;
    const float cy = float(height) / 2.0f;
    const float c = (float(x) - cx) * float(dy) - (float(y) - cy) * float(dx);
    const float sign = c < 0.0f ? -1.0f : 1.0f;
    const float roll = sign * std::sqrt(std::fabs(c)) / 35.0f;

    // Five pixels of drag make one degree of orbit.
    QMatrix4x4 rotation;
    rotation.rotate(float(-dx) / 5.0f, up);
    rotation.rotate(float(-dy) / 5.0f, right);
    rotation.rotate(roll, backward);
    return rotation;
}

void ViewDrag::pointerRay(const QMatrix4x4& camera, const QMatrix4x4& projection, int x, int y, int width,
                          int height, QVector3D& origin, QVector3D& direction)
{
    // Pixel centres to normalised device coordinates, y up; then back
    // through the projection and the camera's placement.
    const float ndcX = 2.0f * (float(x) + 0.5f) / float(std::max(width, 1)) - 1.0f;
    const float ndcY = 1.0f - 2.0f * (float(y) + 0.5f) / float(std::max(height, 1));
    const QMatrix4x4 unproject = camera * projection.inverted();
    const QVector3D nearPoint = unproject.map(QVector3D(ndcX, ndcY, -1.0f));
    const QVector3D farPoint = unproject.map(QVector3D(ndcX, ndcY, 1.0f));
    origin = nearPoint;
    direction = (farPoint - nearPoint).normalized();
}

QVector3D ViewDrag::zoom(const QVector3D& position, int dy)
{
    const float k = 1.0f + float(dy) / 60.0f;
    const float distance = position.length();
    if (!(distance > 0.0f))
        return k * position;
    const float movedDistance = k * distance;
    if (movedDistance < minimumCameraDistance)
        return position * (minimumCameraDistance / distance);
    if (movedDistance > maximumCameraDistance)
        return position * (maximumCameraDistance / distance);
    return k * position;
}
