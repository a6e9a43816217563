#ifndef LUMEQ_FIELDSAMPLER_H
#define LUMEQ_FIELDSAMPLER_H

#include "fluid/InstructionSet.h"
#include "fluid/NeighbourSnapshot.h"

#include <QVector3D>

#include <vector>

class NeighbourGrid;
class NodeLattice;
class SPH;

// Samples the fluid's surface field at every node of a lattice at once. Instead of asking each node for the particles of its neighbour
// cells, every particle adds its share to the few hundred nodes within h of
// it, sixteen nodes of a row at a time; nodes that no particle reaches are
// left at the empty field. The particles are taken in the snapshot's slot
// order, which is each node's own neighbour walk order (grid cells in list
// order, each cell's list in order), so the results are those of
// SurfaceField::evaluate to the last bit.
class FieldSampler
{
public:
    explicit FieldSampler(const NeighbourGrid& grid);

    // Fills values and gradients (one per node, in node order). Returns
    // false, having written nothing, for grids too large for its tables.
    // Runs one parallel region; call it from one thread at a time.
    bool sample(const SPH& fluid, const NodeLattice& nodes, float* values, QVector3D* gradients);

    // Built for each instruction set (InstructionSet.h), each with the same bits;
    // the widest the processor has unless told otherwise.
    void setInstructionSet(Lanes::InstructionSet set);

private:
    NeighbourSnapshot snapshot;
    Lanes::InstructionSet kernels;
    // The particles in walk order: x, y, z and mass of each. Sized on the
    // first pass, so that a fluid never drawn as a surface holds none.
    std::vector<float> sources;
    // Per thread, the sums of a few planes of nodes: value and gradient,
    // rows of floats each, grown to the thread count and plane size in use.
    std::vector<float> chunkScratch;
    // Per thread, which rows of the chunk a particle has reached.
    std::vector<unsigned char> touchedRows;
};

#endif
