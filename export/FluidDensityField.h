#ifndef LUMEQ_FLUIDDENSITYFIELD_H
#define LUMEQ_FLUIDDENSITYFIELD_H

#include <QVector3D>

class SPH;

// The field the fluid's surface is cut from, as a volume holds it: the
// smoothed density over the rest density, sum_j m_j W(|x - x_j|) / rho0,
// which is 0 beyond h of every particle and passes 0.7 at the surface.
// Summed in the order and rounding of the fluid's own surface field, so
// that value - 0.7 is that field bit for bit. Only reads the fluid; safe
// to call from many threads at once.
class FluidDensityField
{
public:
    explicit FluidDensityField(const SPH& fluid) : fluid(fluid) {}

    // At a point in the fluid's own frame.
    float relativeDensity(const QVector3D& point) const;

private:
    const SPH& fluid;
};

#endif
