#ifndef LUMEQ_IMPLICITSURFACE_H
#define LUMEQ_IMPLICITSURFACE_H

#include <QVector3D>

// A scalar field whose zero level is a surface. evaluate() is called from
// several threads at once and must not change shared state. The gradient is
// used only for its direction, which becomes the vertex normal.
class ImplicitSurface
{
public:
    virtual void evaluate(const QVector3D& point, float& value, QVector3D& gradient) const = 0;

protected:
    // Nobody deletes a field through this interface.
    ~ImplicitSurface() = default;
};

#endif
