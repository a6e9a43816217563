#ifndef LUMEQ_SURFACEDISTANCEBAND_H
#define LUMEQ_SURFACEDISTANCEBAND_H

#include <vector>

// The distance from every voxel centre near a triangle soup to the nearest
// of its triangles, within a band of a few voxels: what a narrow-band level
// set holds before it is given a sign. Everything is in a grid's index
// space, where voxel (i, j, k) has its centre at (i, j, k).
//
// Two stages:
//   1. each triangle measures the voxels of its bounding box widened by
//      one voxel, eight voxels of a row at a time, and each voxel keeps the
//      nearest triangle and the point on it nearest to the voxel; every
//      voxel nearer than one voxel to the surface then holds its exact
//      distance;
//   2. the band grows a voxel at a time: a voxel takes the nearest of the
//      points that its 26 neighbours hold, when that is nearer than its
//      own (closest points passed on from neighbour to neighbour, as in a
//      vector distance transform). Every such point lies on the surface,
//      so no distance is too short; one is too long only where the nearest
//      points of a voxel's neighbours all miss its own nearest triangle.
// Slabs and planes of the box along x go to different threads, each voxel
// is written by one, and growing reads the last stage only, so the result
// does not depend on the thread count.
class SurfaceDistanceBand
{
public:
    // Measures from the triangles whose corners are vertices 3t, 3t + 1 and
    // 3t + 2 (x, y, z each) for the voxels within `band` of them.
    void measure(const float* vertices, int triangleCount, float band);

    // The box measured: its lowest voxel and its size in voxels on each
    // axis (all 0 without triangles).
    const int* lowerCorner() const { return lower; }
    const int* size() const { return extent; }
    // Squared distances in index units, z fastest, then y, then x; those
    // at or beyond the band may hold any larger value, up to infinity.
    const std::vector<float>& squaredDistances() const { return squared; }

    // What measuring needs of a triangle: its corners, its edges e_k from
    // corner k to the next, its unit normal, the edges' inward normals in
    // its plane and 1 / |e_k|^2 (0 for an edge of no length).
    struct Triangle
    {
        float corner[3][3];
        float edge[3][3];
        float unit[3];
        float inward[3][3];
        float invLength2[3];
    };

private:
    // Stage 2: one voxel more of the band, from `squared` and the nearest
    // points; voxels nearer than `exact` (squared) keep theirs.
    void grow(float exact);

    int lower[3] = { 0, 0, 0 };
    int extent[3] = { 0, 0, 0 };
    std::vector<float> squared;
    // The triangle each voxel's stage 1 distance is to, or -1.
    std::vector<int> nearest;
    // The nearest point on the surface found for each voxel, x, y and z
    // apart (infinite where there is none), and the next stage's values.
    std::vector<float> nearestPoint[3];
    std::vector<float> grownSquared;
    std::vector<float> grownPoint[3];
    std::vector<Triangle> triangles;
    // The triangles that reach each slab, slab by slab.
    std::vector<int> slabStart;
    std::vector<int> slabTriangles;
};

#endif
