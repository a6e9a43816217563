#ifndef LUMEQ_CAMERA_H
#define LUMEQ_CAMERA_H

#include "render/AbstractObject.h"

#include <QVector3D>

// The eye of a scene: its local matrix maps camera space (looking down -z,
// y up) to the parent's space; the lens gives the perspective projection.
class Camera : public AbstractObject
{
public:
    Camera(AbstractObject* parent, float fieldOfView, unsigned int width, unsigned int height,
           float nearPlane, float farPlane);

    void updateProjection();
    void resize(unsigned int width, unsigned int height);
    void lookAt(const QVector3D& eye, const QVector3D& centre, const QVector3D& up);

    QMatrix4x4& projectionMatrix() { return projection; }
    const QMatrix4x4& projectionMatrix() const { return projection; }

    float fieldOfView() const { return fov; }
    unsigned int width() const { return viewWidth; }
    unsigned int height() const { return viewHeight; }
    float nearPlane() const { return nearDistance; }
    float farPlane() const { return farDistance; }

private:
    float fov;
    unsigned int viewWidth;
    unsigned int viewHeight;
    float nearDistance;
    float farDistance;
    QMatrix4x4 projection;
};

#endif
