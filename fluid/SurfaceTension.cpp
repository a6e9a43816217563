/*
 * Turns sigma into a pair-force coefficient once, then sums cohesion over one particle's listed
 * neighbours per call, adding to the acceleration the caller passes in.
 */
#include "fluid/SurfaceTension.h"

#include "fluid/FluidColumns.h"

#include <cmath>

SurfaceTension::SurfaceTension(float sigma, float restDensity, float smoothingLength)
    : h(smoothingLength)
{
    const double rho0 = restDensity, hd = smoothingLength, pi = 3.141592653589793;
    gamma = float(7040.0 * double(sigma) / (21.0 * rho0 * rho0 * hd * hd));
    invH = float(1.0 / hd);
    scale = float(32.0 / (pi * hd * hd * hd));
}

float SurfaceTension::cohesion(float r) const
{
    const float q = r * invH;
    // Negated tests also send a NaN distance to zero.
    if (!(q < 1.0f) || !(q > 0.0f))
        return 0.0f;
    const float s = (1.0f - q) * q;
    // At q = 0.5, s = 1/4 and cubed = 1/64, so both branches give scale / 64 and the curve has no
    // jump.
    const float cubed = s * s * s;
    // (h - r)^3 r^3 / h^6 = ((1 - q) q)^3
    return q > 0.5f ? scale * cubed : scale * (2.0f * cubed - 1.0f / 64.0f);
}

void SurfaceTension::add(int i, const FluidColumns& fluid, float& ax, float& ay, float& az) const
{
    const NeighbourPair* pair = fluid.neighbours + long(i) * fluid.stride;
    const int count = fluid.count[i];
    const float xi = fluid.x[i], yi = fluid.y[i], zi = fluid.z[i];
    const float di = fluid.density[i];
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    for (int k = 0; k < count; ++k) {
        const int j = pair[k].j;
        const float dx = xi - fluid.x[j], dy = yi - fluid.y[j], dz = zi - fluid.z[j];
        const float r = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Coincident particles have no direction between them, and r divides below.
        if (!(r > 0.0f))
            continue;
        // K_ij m_j C(r) / r, with K_ij = 2 / (d_i + d_j) of the densities over rho0.
        const float f = 2.0f / (di + fluid.density[j]) * fluid.mass[j] * cohesion(r) / r;
        sx += f * dx;
        sy += f * dy;
        sz += f * dz;
    }
    // (dx, dy, dz) points from j to i, so subtracting makes positive cohesion pull i towards j.
    ax -= gamma * sx;
    ay -= gamma * sy;
    az -= gamma * sz;
}
