#ifndef LUMEQ_SURFACEFIELD_H
#define LUMEQ_SURFACEFIELD_H

#include "Geometry/ImplicitSurface.h"
#include "fluid/FieldSampler.h"
#include "fluid/InstructionSet.h"

#include <QVector3D>

class SPH;

// The fluid's smoothed density seen as an implicit surface: the density
// relative to the rest density, minus surfaceDensityFraction, positive
// inside the liquid, with its gradient pointing out of the liquid. It reads
// the fluid's particles as they stand.
class SurfaceField : public ImplicitSurface
{
public:
    // The surface lies where the smoothed density falls to this fraction of
    // the rest density.
    static constexpr double surfaceDensityFraction = 0.7;

    explicit SurfaceField(const SPH& fluid);

    // Only reads; every thread of a pass may call it at once.
    void evaluate(const QVector3D& point, float& value, QVector3D& gradient) const override;
    // The same field at every node of the lattice, bit for bit, at a
    // fraction of the cost. Not to be called concurrently.
    bool sampleGrid(const NodeLattice& nodes, float* values, QVector3D* gradients) const override;

    // The instruction set of the sampling; each gives the same bits.
    void setInstructionSet(Lanes::InstructionSet set) { sampler.setInstructionSet(set); }

    const SPH& fluid() const { return liquid; }

private:
    const SPH& liquid;
    // Scratch of the sampling: a copy of the particles made at the start of
    // each pass, before its threads start.
    mutable FieldSampler sampler;
};

#endif
