/*
 * Sums poly6 density and its gradient direction at one point in a single neighbour walk, and hands
 * whole lattices to the sampler.
 */
#include "fluid/SurfaceField.h"

#include "fluid/SPH.h"

SurfaceField::SurfaceField(const SPH& fluid)
    : liquid(fluid)
    , sampler(fluid.grid())
{
}

void SurfaceField::evaluate(const QVector3D& point, float& value, QVector3D& gradient) const
{
    const SphKernels& kernels = liquid.kernels();
    const float rho0 = liquid.restDensity();
    float sum = 0.0f;
    float gx = 0.0f, gy = 0.0f, gz = 0.0f;
    liquid.forEachParticleWithinH(point, [&](const Particle& pj, float dx, float dy, float dz, float r2) {
        // value += m_j W(r^2); gradient -= (-3 c6 (h^2 - r^2)^2) r
        sum += pj.mass * kernels.poly6(r2);
        // Never positive within h, so subtracting it times (point - position) turns the gradient
        // away from the particles.
        const float f = kernels.poly6GradientFactor(r2);
        gx -= f * dx;
        gy -= f * dy;
        gz -= f * dz;
    });
    // With no particle within h this gives -0.7 and a zero gradient.
    value = float(double(sum / rho0) - surfaceDensityFraction);
    gradient = QVector3D(gx / rho0, gy / rho0, gz / rho0);
}

bool SurfaceField::sampleGrid(const NodeLattice& nodes, float* values, QVector3D* gradients) const
{
    return sampler.sample(liquid, nodes, values, gradients);
}
