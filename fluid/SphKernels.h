#ifndef LUMEQ_SPHKERNELS_H
#define LUMEQ_SPHKERNELS_H

// The smoothing kernels of the weakly compressible step and of the surface
// field, for one smoothing length h: poly6 for densities, the spiky
// kernel's gradient for pressure, the viscosity kernel's Laplacian. None
// tests the cut-off; callers keep r^2 < h^2.
class SphKernels
{
public:
    explicit SphKernels(float smoothingLength);

    // W(r) = c6 (h^2 - r^2)^3, of the squared distance.
    float poly6(float r2) const
    {
        const float d = hSquared - r2;
        return poly6Coeff * d * d * d;
    }
    // -3 c6 (h^2 - r^2)^2: times (x - xj), half the gradient of poly6.
    float poly6GradientFactor(float r2) const
    {
        const float d = hSquared - r2;
        return -3.0f * poly6Coeff * d * d;
    }
    // cs (h - r)^2 / r: times rij, the negative spiky gradient.
    float spikyGradientFactor(float r) const
    {
        if (r == 0.0f)
            return 0.0f;
        return spikyCoeff * (h - r) * (h - r) / r;
    }
    // cv (h - r)
    float viscosityLaplacian(float r) const { return viscosityCoeff * (h - r); }

    float smoothingLength() const { return h; }
    float smoothingLengthSquared() const { return hSquared; }
    float poly6Coefficient() const { return poly6Coeff; }
    float spikyCoefficient() const { return spikyCoeff; }
    float viscosityCoefficient() const { return viscosityCoeff; }

private:
    float h;
    float hSquared;
    float poly6Coeff;
    float spikyCoeff;
    float viscosityCoeff;
};

#endif
