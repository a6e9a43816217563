#ifndef LUMEQ_SURFACEDISTANCEBAND_H
#define LUMEQ_SURFACEDISTANCEBAND_H

#include <vector>

// The distance from every voxel centre near a triangle soup to the nearest
// of its triangles, within a band of a few voxels: what a narrow-band level
// set holds before it is given a sign. Everything is in a grid's index
// space, where voxel (i, j, k) has its centre at (i, j, k).
//
// Each triangle measures the voxels of its bounding box widened by the
// band, eight voxels of a row at a time, and keeps the smaller distance;
// slabs of the box along x go to different threads, so no voxel is written
// by two at once and the result does not depend on the thread count.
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

private:
    int lower[3] = { 0, 0, 0 };
    int extent[3] = { 0, 0, 0 };
    std::vector<float> squared;
    // The triangles that reach each slab, slab by slab.
    std::vector<int> slabStart;
    std::vector<int> slabTriangles;
};

#endif
