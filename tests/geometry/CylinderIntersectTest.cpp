#include "Geometry/Cylinder.h"
#include "RayCase.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(CylinderIntersect, RayTable)
{
    using V = QVector3D;
    const V up(0, 1, 0), down(0, -1, 0);
    const RayCase cases[] = {
        // Parallel to the axis (A = 0): only the caps; top tc = (0.5 - 0) / 1.
        hitCase("centre, up", V(0, 0, 0), V(0, 1, 0), V(0, 0.5f, 0), up, 0.5f),
        // Bottom tc = (-0.5 - 0) / -2 = 0.25.
        hitCase("off-centre, down", V(0.1f, 0, 0.2f), V(0, -2, 0), V(0.1f, -0.5f, 0.2f), down, 0.25f),
        // Side from the centre: A = 1, B = 0, C = -0.25, roots -0.5 and 0.5; y = 0.2 * 0.5.
        hitCase("centre, out through side", V(0, 0, 0), V(0, 0.2f, 1), V(0, 0.1f, 0.5f), V(0, 0, 1), 0.5f),
        // A = 1, B = -0.6, C = -0.16, D = 1: roots -0.2 (behind) and 0.8.
        hitCase("off-centre, larger root", V(0.3f, 0, 0), V(-1, 0, 0), V(-0.5f, 0, 0), V(-1, 0, 0), 0.8f),
        // B = -4, C = 3.75, D = 1: t1 = (4 - 1) / 2 = 1.5.
        hitCase("outside, towards side", V(-2, 0, 0), V(1, 0, 0), V(-0.5f, 0, 0), V(-1, 0, 0), 1.5f),
        // No side (A = 0); top at (0.5 - 2) / -1 = 1.5 comes before bottom at 2.5.
        hitCase("above, down onto top", V(0, 2, 0), V(0, -1, 0), V(0, 0.5f, 0), up, 1.5f),
        // Side root 0.5 at height 0.5; the top cap's tc = 0.5 is not strictly smaller.
        hitCase("through the rim, side wins", V(0, 0, 0), V(1, 1, 0), V(0.5f, 0.5f, 0), V(1, 0, 0), 0.5f),
        // A = 0.04, D = 0.04: side roots +-2.5 at heights out of range; top at 0.5, x = 0.1.
        hitCase("steep, onto top", V(0, 0, 0), V(0.2f, 1, 0), V(0.1f, 0.5f, 0), up, 0.5f),
        // Side accepts t1 >= -0.0001: B = -0.99992, C ~ -0.00004, t1 = (0.99992 - 1) / 2.
        hitCase("just inside side, inward", V(0.49996f, 0, 0), V(-1, 0, 0), V(0.5f, 0, 0), V(1, 0, 0), -0.00004f),
        // t1 = -0.0002 is refused, t2 = (0.9996 + 1) / 2 = 0.9998.
        hitCase("further inside, inward", V(0.4998f, 0, 0), V(-1, 0, 0), V(-0.5f, 0, 0), V(-1, 0, 0), 0.9998f),
        // Side height slack 0.5001 and cap radius slack 0.5001.
        hitCase("side height slack", V(0, 0.50005f, 0), V(1, 0, 0), V(0.5f, 0.50005f, 0), V(1, 0, 0), 0.5f),
        missCase("side height beyond slack", V(0, 0.5002f, 0), V(1, 0, 0)),
        hitCase("cap radius slack", V(0.50005f, 0, 0), V(0, 1, 0), V(0.50005f, 0.5f, 0), up, 0.5f),
        missCase("cap radius beyond slack", V(0.5002f, 0, 0), V(0, 1, 0)),
        missCase("parallel outside", V(2, 0, 0), V(0, 1, 0)),
        missCase("horizontal above", V(0, 2, 0), V(1, 0, 0)),
        missCase("outside, pointing away", V(2, 0, 0), V(1, 0, 0)),
        missCase("zero direction", V(0, 0, 0), V(0, 0, 0)),
    };
    const Cylinder cylinder;
    checkRayTable(cylinder, cases, 2e-6f);
}

TEST(CylinderIntersect, SideNormalHasNoYComponentAndUnitLength)
{
    // Rays from the centre at many headings and slopes that stay on the side.
    const Cylinder cylinder;
    for (int k = 0; k < 36; ++k) {
        const float a = float(k) * 0.1745329f;
        const QVector3D d(std::cos(a), 0.3f * std::sin(3.0f * a), std::sin(a));
        Intersection hit;
        ASSERT_TRUE(cylinder.intersect(Ray(QVector3D(0, 0, 0), d), hit)) << "heading " << k;
        EXPECT_EQ(hit.normal().y(), 0.0f) << "heading " << k;
        EXPECT_NEAR(hit.normal().length(), 1.0f, 1e-5f) << "heading " << k;
        EXPECT_NEAR(hit.t(), 0.5f / std::sqrt(d.x() * d.x() + d.z() * d.z()), 1e-5f) << "heading " << k;
    }
}
