#ifndef LUMEQ_EXAMPLEMESHES_H
#define LUMEQ_EXAMPLEMESHES_H

#include "Geometry/TriangleMesh.h"

// The meshes of the example scenes, y up, in one frame: the bowl and the
// hourglass each fill the unit box as fitting would leave them, and the
// pillar stands on the bowl's floor in the bowl's frame.
class ExampleMeshes
{
public:
    // The space the liquid fills in a round bowl: a flat floor of radius
    // 0.2 at y = -0.25, a rounded wall up to the rim of radius 0.5 at
    // y = 0.05, and straight on up to a flat lid at y = 0.25.
    static TriangleMesh bowl();

    // A column of radius 0.065 on a foot of radius 0.1, with a rounded top:
    // from y = -0.25 (the bowl's floor) to y = 0.15.
    static TriangleMesh pillar();

    // Two bulbs of radius 0.3 joined by a neck of radius 0.06 at y = 0,
    // with flat ends at y = -0.5 and 0.5.
    static TriangleMesh hourglass();
};

#endif
