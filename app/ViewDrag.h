#ifndef LUMEQ_VIEWDRAG_H
#define LUMEQ_VIEWDRAG_H

#include <QMatrix4x4>
#include <QVector3D>

// What a pointer drag over the view does, as plain arithmetic: the rotation
// of an orbit (left button) and the camera position of a zoom (right
// button). The view applies them to the camera or, with Space held, the
// inverse rotation to the fluid.
class ViewDrag
{
public:
    // Closest and farthest a zoom may bring the camera to the scene origin.
    // Keeping away from the origin keeps every zoom reversible; the far
    // bound keeps the camera inside the sky box.
    static constexpr float minimumCameraDistance = 0.1f;
    static constexpr float maximumCameraDistance = 45.0f;

    // The rotation about the scene origin for one pointer move by (dx, dy)
    // pixels that ends at (x, y) in a view of width x height pixels, for a
    // camera placed by `camera` (its columns are its right, up and backward
    // axes): -dx/5 degrees about up, -dy/5 about right, and a roll about
    // backward from the pointer's circling of the view centre.
    static QMatrix4x4 orbit(const QMatrix4x4& camera, int x, int y, int dx, int dy, int width, int height);

    // Where a zoom drag of dy pixels (down moves away) puts a camera at
    // `position`: scaled by 1 + dy / 60, kept between the two bounds.
    static QVector3D zoom(const QVector3D& position, int dy);

    // The ray in world space from the eye through the pointer at (x, y) in
    // a view of width x height pixels, for a camera placed by `camera` with
    // the given projection: from the near plane, one unit of t per metre.
    static void pointerRay(const QMatrix4x4& camera, const QMatrix4x4& projection, int x, int y, int width,
                           int height, QVector3D& origin, QVector3D& direction);
};

#endif
