#include "render/Camera.h"

#include <algorithm>

Camera::Camera(AbstractObject* parent, float fieldOfView, unsigned int width, unsigned int height,
               float nearPlane, float farPlane)
    : AbstractObject(parent)
    , fov(fieldOfView)
    , viewWidth(width)
    , viewHeight(height)
    , nearDistance(nearPlane)
    , farDistance(farPlane)
{
    updateProjection();
}

void Camera::updateProjection()
{
    // A view can be 0 pixels high while its window is collapsed; an aspect
    // ratio over a height of at least 1 keeps the projection finite.
    const float aspect = float(viewWidth) / float(std::max(viewHeight, 1u));
    projection.setToIdentity();
    projection.perspective(fov, aspect, nearDistance, farDistance);
}

void Camera::resize(unsigned int width, unsigned int height)
{
    viewWidth = width;
    viewHeight = height;
    updateProjection();
}

void Camera::lookAt(const QVector3D& eye, const QVector3D& centre, const QVector3D& up)
{
    QMatrix4x4 view;
    view.lookAt(eye, centre, up);
    localMatrix() = view.inverted();
}
