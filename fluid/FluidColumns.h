#ifndef LUMEQ_FLUIDCOLUMNS_H
#define LUMEQ_FLUIDCOLUMNS_H

// One neighbour j of a particle i, closer than h: its slot, and
// g = V_j grad W(x_i - x_j), its rest volume times the kernel's gradient,
// which every sum of the divergence-free step weighs it by.
struct NeighbourPair
{
    int j;
    float gx;
    float gy;
    float gz;
};

// The liquid as the divergence-free step holds it during a step: the
// particles in its slot order (grid cell by grid cell), one array per
// quantity, and each slot's neighbours (itself left out) in the order the
// grid's walk met them. What the non-pressure forces read.
struct FluidColumns
{
    const float* x;
    const float* y;
    const float* z;
    const float* vx;
    const float* vy;
    const float* vz;
    const float* mass;
    // rho / rho0, walls included.
    const float* density;
    // Slot i's neighbours are neighbours[i * stride] onwards, count[i] of them.
    const NeighbourPair* neighbours;
    const int* count;
    int stride;
};

#endif
