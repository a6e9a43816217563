#ifndef LUMEQ_IMPLICITSURFACE_H
#define LUMEQ_IMPLICITSURFACE_H

#include <QVector3D>

class NodeLattice;

// A scalar field whose zero level is a surface. evaluate() is called from
// several threads at once and must not change shared state. The gradient is
// used only for its direction, which becomes the vertex normal.
class ImplicitSurface
{
public:
    virtual void evaluate(const QVector3D& point, float& value, QVector3D& gradient) const = 0;

    // Fills the values and gradients of every node of the lattice at once,
    // exactly as evaluate() would at each node, for fields that know a
    // faster way. Called from one thread. Returns false (having written
    // nothing) when there is none; the nodes are then evaluated one by one.
    virtual bool sampleGrid(const NodeLattice&, float*, QVector3D*) const { return false; }

protected:
    // Nobody deletes a field through this interface.
    ~ImplicitSurface() = default;
};

#endif
