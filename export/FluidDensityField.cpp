#include "export/FluidDensityField.h"

#include "fluid/SPH.h"

float FluidDensityField::relativeDensity(const QVector3D& point) const
{
    float sum = 0.0f;
    fluid.forEachParticleWithinH(point, [&](const Particle& pj, float, float, float, float r2) {
        // rho += m_j W(r^2)
        sum += pj.mass * fluid.kernels().poly6(r2);
    });
    return sum / fluid.restDensity();
}
