/*
 * Lets a pointer drag push the liquid. begin() picks a point under the pointer and fixes a plane
 * through it facing the camera, moveTo() slides the target over that plane, and update() passes
 * the target to the fluid's pusher once per frame until end() stops it. Plane and target are kept
 * in world space and mapped into the liquid's frame when handed over.
 */
#include "app/PushGesture.h"

#include "app/ViewDrag.h"
#include "fluid/SPH.h"
#include "render/Camera.h"
#include "render/Scene.h"

#include <algorithm>
#include <cmath>

float PushGesture::radiusIn(const Scene& scene) const
{
    const BoundingBox box = scene.fluid()->placedContainer().boundingBox();
    const QVector3D size = box.max() - box.min();
    // The radius follows the container's longest side: a 2 by 1 by 1 box and a share of 0.1 give
    // 0.2.
    return share * std::max({ size.x(), size.y(), size.z() });
}

void PushGesture::begin(Scene& scene, int x, int y, int width, int height)
{
    SPH* fluid = scene.fluid();
    const QMatrix4x4& camera = scene.camera()->worldMatrix();
    QVector3D origin, direction;
    ViewDrag::pointerRay(camera, scene.camera()->projectionMatrix(), x, y, width, height, origin, direction);

    // Where the ray meets the liquid, found in the liquid's own frame.
    const QMatrix4x4& toWorld = fluid->worldMatrix();
    const QMatrix4x4 toFluid = toWorld.inverted();
    float t = 0.0f;
    QVector3D start;
    // The t found belongs to the ray in the liquid's frame, so the hit is computed there and
    // mapped back. A ray that meets no particle starts at the container's centre.
    if (fluid->firstParticleOnRay(toFluid.map(origin), toFluid.mapVector(direction), t))
        start = toWorld.map(toFluid.map(origin) + t * toFluid.mapVector(direction));
    else
        start = toWorld.map(fluid->placedContainer().centre());

    active = true;
    planePoint = start;
    // The third column is the camera's own z axis in the world, which is the line of sight.
    planeNormal = camera.column(2).toVector3D().normalized();
    target = start;
    fluid->pusher().start(toFluid.map(start), radiusIn(scene));
}

void PushGesture::moveTo(const Scene& scene, int x, int y, int width, int height)
{
    if (!active)
        return;
    QVector3D origin, direction;
    ViewDrag::pointerRay(scene.camera()->worldMatrix(), scene.camera()->projectionMatrix(), x, y, width, height,
                         origin, direction);
    // The plane across the view: a ray along it keeps the last target.
    const float along = QVector3D::dotProduct(direction, planeNormal);
    if (std::fabs(along) < 1e-6f)
        return;
    const float t = QVector3D::dotProduct(planePoint - origin, planeNormal) / along;
    // A plane behind the ray's origin gives a negative t, and the last target stays.
    if (t > 0.0f && std::isfinite(t))
        target = origin + t * direction;
}

void PushGesture::end(Scene& scene)
{
    active = false;
    scene.fluid()->pusher().stop();
}

void PushGesture::wheel(Scene* scene, int angleDelta)
{
    const float notches = float(angleDelta) / 120.0f;
    // A notch is 120 units, so two notches up scale the share by 1.21. The share outlives the
    // drag, so the wheel also sets the size of the next push.
    share = std::clamp(share * std::pow(1.1f, notches), smallestShare, largestShare);
    if (active && scene)
        scene->fluid()->pusher().setRadius(radiusIn(*scene));
}

void PushGesture::update(Scene& scene, float frameSeconds, bool paused)
{
    if (!active)
        return;
    SPH* fluid = scene.fluid();
    // The liquid's frame may have tipped since the drag began.
    const QVector3D local = fluid->worldMatrix().inverted().map(target);
    // While paused the pusher is started afresh at the target instead of being moved there over
    // the frame's time.
    if (paused) {
        fluid->pusher().start(local, radiusIn(scene));
        return;
    }
    // No faster than sound crosses the liquid, which its steps are made
    // to follow.
    const float soundSpeed = std::sqrt(fluid->parameters().stiffness / fluid->restDensity());
    fluid->pusher().setTarget(local, frameSeconds, soundSpeed);
}
