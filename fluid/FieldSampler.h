#ifndef LUMEQ_FIELDSAMPLER_H
#define LUMEQ_FIELDSAMPLER_H

#include "fluid/NeighbourSnapshot.h"

#include <QVector3D>

#include <vector>

class NeighbourGrid;
class SPH;
class SurfacePolygonizer;

// Samples the fluid's surface field at every node of a polygoniser's grid
// at once. Instead of asking each node for the particles of its 117
// neighbour cells, every particle adds its share to the few hundred nodes
// within h of it; nodes that no particle reaches are left at the empty
// field. Each node still receives its particles' terms in the order of its
// neighbour walk (grid cells in list order, each cell's list in order), so
// the results are those of SPH::evaluate to the last bit.
class FieldSampler
{
public:
    FieldSampler(const NeighbourGrid& grid, int particleCount);

    // Fills values and gradients (one per node, in node order). Returns
    // false, having written nothing, for grids too large for its tables.
    // Runs one parallel region; call it from one thread at a time.
    bool sample(const SPH& fluid, const SurfacePolygonizer& nodes, float* values, QVector3D* gradients);

private:
    NeighbourSnapshot snapshot;
    // The particles in walk order: x, y, z and mass of each.
    std::vector<float> sources;
    // Per thread, one plane's sums: value and gradient, a row of floats
    // each, grown to the thread count and plane size in use.
    std::vector<float> planeScratch;
};

#endif
