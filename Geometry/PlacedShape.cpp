/*
 * Answers ray, containment and extent queries about a shape that sits under an affine placement.
 * Questions are carried into the shape's space with the inverse rows, put to the shape itself, and
 * the answers carried back with the forward rows. Both sets of rows are filled once in the
 * constructor and only read afterwards. The shape is held by plain pointer and not owned, so it
 * must outlive this object.
 */
#include "Geometry/PlacedShape.h"

#include "Geometry/Geometry.h"
#include "Geometry/Intersection.h"
#include "Geometry/Ray.h"

#include <algorithm>

PlacedShape::PlacedShape(const Geometry* shape, const QMatrix4x4& placement)
    : placed(shape)
    , matrix(placement)
    , identity(placement.isIdentity())
{
    // inverted() gives the identity for a singular matrix, so the placement must be invertible for
    // the two arrays to undo each other. Only the top three rows are kept, which takes the bottom
    // row to be 0 0 0 1.
    const QMatrix4x4 back = placement.inverted();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            forward[r][c] = float(placement(r, c));
            inverse[r][c] = float(back(r, c));
        }
}

QVector3D PlacedShape::toShape(const QVector3D& p) const
{
    if (identity)
        return p;
    const float (*m)[4] = inverse;
    return QVector3D(m[0][0] * p.x() + m[0][1] * p.y() + m[0][2] * p.z() + m[0][3],
                     m[1][0] * p.x() + m[1][1] * p.y() + m[1][2] * p.z() + m[1][3],
                     m[2][0] * p.x() + m[2][1] * p.y() + m[2][2] * p.z() + m[2][3]);
}

QVector3D PlacedShape::fromShape(const QVector3D& p) const
{
    if (identity)
        return p;
    const float (*m)[4] = forward;
    return QVector3D(m[0][0] * p.x() + m[0][1] * p.y() + m[0][2] * p.z() + m[0][3],
                     m[1][0] * p.x() + m[1][1] * p.y() + m[1][2] * p.z() + m[1][3],
                     m[2][0] * p.x() + m[2][1] * p.y() + m[2][2] * p.z() + m[2][3]);
}

// Leaves out the translation column, since a direction has no position. The result is not
// normalised: under a scale of 2, direction (1, 0, 0) becomes (0.5, 0, 0), and a hit at t = 4 is
// at t = 4 in both spaces.
QVector3D PlacedShape::linearToShape(const QVector3D& v) const
{
    const float (*m)[4] = inverse;
    return QVector3D(m[0][0] * v.x() + m[0][1] * v.y() + m[0][2] * v.z(),
                     m[1][0] * v.x() + m[1][1] * v.y() + m[1][2] * v.z(),
                     m[2][0] * v.x() + m[2][1] * v.y() + m[2][2] * v.z());
}

Intersection PlacedShape::fromShape(const Intersection& local) const
{
    // Normals leave the shape by the inverse's transpose.
    const QVector3D& n = local.normal();
    // Indices run down the columns, which applies the transpose. With x scaled by 2, normal (1, 1,
    // 0) becomes (0.5, 1, 0) and stays perpendicular to the stretched surface; its length changes,
    // hence the normalising below.
    const float (*m)[4] = inverse;
    const QVector3D normal(m[0][0] * n.x() + m[1][0] * n.y() + m[2][0] * n.z(),
                           m[0][1] * n.x() + m[1][1] * n.y() + m[2][1] * n.z(),
                           m[0][2] * n.x() + m[1][2] * n.y() + m[2][2] * n.z());
    return Intersection(fromShape(local.point()), normal.normalized(), local.t());
}

bool PlacedShape::intersect(const Ray& ray, Intersection& intersection) const
{
    if (identity)
        return placed->intersect(ray, intersection);
    // An affine map keeps a ray's parameter: o + t d maps to o' + t d'.
    Intersection local;
    if (!placed->intersect(Ray(toShape(ray.origin()), linearToShape(ray.direction())), local))
        return false;
    intersection = fromShape(local);
    return true;
}

bool PlacedShape::intersectSegment(const Ray& ray, Intersection& intersection) const
{
    if (identity)
        return placed->intersectSegment(ray, intersection);
    Intersection local;
    // The limit t <= 1 can be tested in the shape's space because the whole direction vector is
    // mapped, so the segment's end lands on t = 1 there too.
    if (!placed->intersectSegment(Ray(toShape(ray.origin()), linearToShape(ray.direction())), local))
        return false;
    intersection = fromShape(local);
    return true;
}

bool PlacedShape::contains(const QVector3D& point) const
{
    return placed->contains(toShape(point));
}

BoundingBox PlacedShape::boundingBox() const
{
    const BoundingBox box = placed->boundingBox();
    if (identity)
        return box;
    QVector3D lower(0.0f, 0.0f, 0.0f), upper(0.0f, 0.0f, 0.0f);
    for (int corner = 0; corner < 8; ++corner) {
        // Bits 0, 1 and 2 of `corner` choose max over min on x, y and z: corner 5 is max x, min y,
        // max z.
        const QVector3D p = fromShape(QVector3D(corner & 1 ? box.max().x() : box.min().x(),
                                                corner & 2 ? box.max().y() : box.min().y(),
                                                corner & 4 ? box.max().z() : box.min().z()));
        for (int a = 0; a < 3; ++a) {
            // Corner 0 seeds both bounds, so the zeros they start with never widen the box.
            lower[a] = corner == 0 ? p[a] : std::min(lower[a], p[a]);
            upper[a] = corner == 0 ? p[a] : std::max(upper[a], p[a]);
        }
    }
    return BoundingBox(lower, upper);
}

QVector3D PlacedShape::randomPoint() const
{
    return fromShape(placed->randomPoint());
}

QVector3D PlacedShape::farthestPoint(const QVector3D& direction) const
{
    if (identity)
        return placed->farthestPoint(direction);
    // d . (A q + b) is greatest where (A^T d) . q is.
    const float (*m)[4] = forward;
    const QVector3D& d = direction;
    const QVector3D turned(m[0][0] * d.x() + m[1][0] * d.y() + m[2][0] * d.z(),
                           m[0][1] * d.x() + m[1][1] * d.y() + m[2][1] * d.z(),
                           m[0][2] * d.x() + m[1][2] * d.y() + m[2][2] * d.z());
    // The translation adds the same amount to every point's dot product, so it cannot change which
    // one wins and is left out of `turned`.
    return fromShape(placed->farthestPoint(turned));
}

QVector3D PlacedShape::centre() const
{
    return fromShape(QVector3D(0.0f, 0.0f, 0.0f));
}
