#include "Geometry/Sphere.h"
#include "RayCase.h"

#include <gtest/gtest.h>

TEST(SphereIntersect, RayTable)
{
    using V = QVector3D;
    const RayCase cases[] = {
        // A = 1, B = 0, C = -0.25, D = 1: roots -0.5 and 0.5.
        hitCase("centre along +x", V(0, 0, 0), V(1, 0, 0), V(0.5f, 0, 0), V(1, 0, 0), 0.5f),
        // A = 16, D = 16: t2 = 4 / 32.
        hitCase("centre along -z, |d| = 4", V(0, 0, 0), V(0, 0, -4), V(0, 0, -0.5f), V(0, 0, -1), 0.125f),
        // C = 0.09 - 0.25, D = 0.64: t2 = 0.4; normal (0, 0.3, 0.4) / 0.5.
        hitCase("off-centre, larger root", V(0, 0.3f, 0), V(0, 0, 1), V(0, 0.3f, 0.4f), V(0, 0.6f, 0.8f), 0.4f),
        // B = -4, C = 3.75, D = 1: t1 = 1.5.
        hitCase("outside, towards", V(-2, 0, 0), V(1, 0, 0), V(-0.5f, 0, 0), V(-1, 0, 0), 1.5f),
        // t1 = -0.0004 >= -0.001 is taken.
        hitCase("just inside, inward", V(0.4996f, 0, 0), V(-1, 0, 0), V(0.5f, 0, 0), V(1, 0, 0), -0.0004f),
        // t1 = -0.002 is refused, t2 = (0.996 + 1) / 2 = 0.998.
        hitCase("further inside, inward", V(0.498f, 0, 0), V(-1, 0, 0), V(-0.5f, 0, 0), V(-1, 0, 0), 0.998f),
        // C = 0.75, D = -3.
        missCase("passes above", V(0, 1, 0), V(1, 0, 0)),
        // Roots -2.5 and -1.5.
        missCase("outside, pointing away", V(2, 0, 0), V(1, 0, 0)),
        missCase("zero direction inside", V(0, 0, 0), V(0, 0, 0)),
        missCase("zero direction outside", V(3, 0, 0), V(0, 0, 0)),
    };
    const Sphere sphere;
    checkRayTable(sphere, cases, 2e-6f);
}
