#include "Geometry/Cube.h"
#include "RayCase.h"

#include <gtest/gtest.h>

TEST(CubeIntersect, RayTable)
{
    using V = QVector3D;
    const V xn(-1, 0, 0), xp(1, 0, 0), yn(0, -1, 0), yp(0, 1, 0), zn(0, 0, -1), zp(0, 0, 1);
    const RayCase cases[] = {
        // t = 0.5 / d_a from the centre.
        hitCase("centre along +x, |d| = 2", V(0, 0, 0), V(2, 0, 0), V(0.5f, 0, 0), xp, 0.25f),
        hitCase("centre along -y", V(0, 0, 0), V(0, -1, 0), V(0, -0.5f, 0), yn, 0.5f),
        hitCase("centre along +z, |d| = 0.5", V(0, 0, 0), V(0, 0, 0.5f), V(0, 0, 0.5f), zp, 1.0f),
        hitCase("centre along -z", V(0, 0, 0), V(0, 0, -1), V(0, 0, -0.5f), zn, 0.5f),
        // Edges and corners: faces tie at t = 0.5, the first in x-, x+, y-, y+, z-, z+ wins.
        hitCase("edge x+/y+", V(0, 0, 0), V(1, 1, 0), V(0.5f, 0.5f, 0), xp, 0.5f),
        hitCase("edge x-/y-", V(0, 0, 0), V(-1, -1, 0), V(-0.5f, -0.5f, 0), xn, 0.5f),
        hitCase("edge y+/z-", V(0, 0, 0), V(0, 1, -1), V(0, 0.5f, -0.5f), yp, 0.5f),
        hitCase("edge y-/z+", V(0, 0, 0), V(0, -1, 1), V(0, -0.5f, 0.5f), yn, 0.5f),
        hitCase("corner x+/y+/z+", V(0, 0, 0), V(1, 1, 1), V(0.5f, 0.5f, 0.5f), xp, 0.5f),
        // Origin on a face, pointing out: t = (0.5 - 0.5) / 1 = 0.
        hitCase("on x+ face, outward", V(0.5f, 0.1f, 0.2f), V(1, 0, 0), V(0.5f, 0.1f, 0.2f), xp, 0.0f),
        hitCase("on z- face, outward", V(0.25f, -0.25f, -0.5f), V(0, 0, -3), V(0.25f, -0.25f, -0.5f), zn, 0.0f),
        // From outside the nearer face wins: x- at t = (-0.5 + 2) / 1 = 1.5, x+ at 2.5.
        hitCase("outside, towards x-", V(-2, 0, 0), V(1, 0, 0), V(-0.5f, 0, 0), xn, 1.5f),
        // Off-axis from inside: x+ at t = 0.5 / 1 gives y = 0.1 + 0.5 * 0.4 = 0.3.
        hitCase("oblique to x+", V(0, 0.1f, 0), V(1, 0.4f, 0), V(0.5f, 0.3f, 0), xp, 0.5f),
        // Negative t is never taken: x+ is behind (t = -0.0001), x- ahead at 0.9999.
        hitCase("just inside x+, inward", V(0.4999f, 0, 0), V(-1, 0, 0), V(-0.5f, 0, 0), xn, 0.9999f),
        // Slack of the face test: 0.5000005 lies within 0.500001.
        hitCase("face slack accepted", V(0, 0.5000005f, 0), V(1, 0, 0), V(0.5f, 0.5000005f, 0), xp, 0.5f),
        missCase("face slack exceeded", V(0, 0.500002f, 0), V(1, 0, 0)),
        missCase("passes above", V(0, 2, 0), V(1, 0, 0)),
        missCase("outside, pointing away", V(2, 0, 0), V(1, 0, 0)),
        missCase("zero direction inside", V(0, 0, 0), V(0, 0, 0)),
        missCase("zero direction on a face", V(0.5f, 0, 0), V(0, 0, 0)),
    };
    const Cube cube;
    checkRayTable(cube, cases);
}

TEST(CubeVectorCoord, ReturnsTheComponentOfEachAxis)
{
    const Cube cube;
    const QVector3D v(1.5f, -2.5f, 3.25f);
    EXPECT_EQ(cube.vectorCoord(v, 0), 1.5f);
    EXPECT_EQ(cube.vectorCoord(v, 1), -2.5f);
    EXPECT_EQ(cube.vectorCoord(v, 2), 3.25f);
}
