#ifndef LUMEQ_TESTS_RAYCASE_H
#define LUMEQ_TESTS_RAYCASE_H

#include "Geometry/Geometry.h"
#include "Geometry/Intersection.h"
#include "Geometry/Ray.h"

#include <gtest/gtest.h>

#include <QVector3D>

// One row of a ray table: a ray and the hit it must give, or a miss.
struct RayCase
{
    const char* name;
    QVector3D origin;
    QVector3D direction;
    bool hit;
    QVector3D point;
    QVector3D normal;
    float t;
};

inline RayCase hitCase(const char* name, QVector3D o, QVector3D d, QVector3D p, QVector3D n, float t)
{
    return RayCase{name, o, d, true, p, n, t};
}

inline RayCase missCase(const char* name, QVector3D o, QVector3D d)
{
    return RayCase{name, o, d, false, QVector3D(), QVector3D(), 0.0f};
}

// Runs every case against the shape. A miss must leave the record exactly as
// it was, so the record starts out holding values no hit could produce.
template <size_t N>
void checkRayTable(const Geometry& shape, const RayCase (&cases)[N], float tolerance = 1e-6f)
{
    const Intersection sentinel(QVector3D(7.0f, 8.0f, 9.0f), QVector3D(1.0f, 2.0f, 3.0f), 42.0f);
    for (size_t i = 0; i < N; ++i) {
        const RayCase& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.name);
        Intersection result = sentinel;
        const bool hit = shape.intersect(Ray(c.origin, c.direction), result);
        ASSERT_EQ(hit, c.hit);
        if (!c.hit) {
            EXPECT_EQ(result.point(), sentinel.point());
            EXPECT_EQ(result.normal(), sentinel.normal());
            EXPECT_EQ(result.t(), sentinel.t());
            continue;
        }
        EXPECT_NEAR(result.t(), c.t, tolerance);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(result.point()[k], c.point[k], tolerance) << "point component " << k;
            EXPECT_NEAR(result.normal()[k], c.normal[k], tolerance) << "normal component " << k;
        }
    }
}

#endif
