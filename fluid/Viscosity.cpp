/*
 * Sums the viscous pull on one particle over its stored neighbours, reading the shared columns and
 * writing only the caller's acceleration.
 */
#include "fluid/Viscosity.h"

#include "fluid/FluidColumns.h"

Viscosity::Viscosity(float kinematicViscosity, float smoothingLength)
    : nu(kinematicViscosity)
    , coefficient(10.0f * kinematicViscosity)
    , softening(0.01f * smoothingLength * smoothingLength)
{
}

void Viscosity::add(int i, const FluidColumns& fluid, float& ax, float& ay, float& az) const
{
    // Slot i's pairs start `stride` entries after those of slot i - 1; only the first count[i] are
    // read.
    const NeighbourPair* pair = fluid.neighbours + long(i) * fluid.stride;
    const int count = fluid.count[i];
    const float xi = fluid.x[i], yi = fluid.y[i], zi = fluid.z[i];
    const float ui = fluid.vx[i], vi = fluid.vy[i], wi = fluid.vz[i];
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    for (int k = 0; k < count; ++k) {
        const NeighbourPair& p = pair[k];
        const int j = p.j;
        const float dx = xi - fluid.x[j], dy = yi - fluid.y[j], dz = zi - fluid.z[j];
        // Negative while the pair closes, positive while it parts, zero for pure sliding: 0.01 m
        // apart in x and closing at 2 m/s gives -0.02.
        const float approach = (ui - fluid.vx[j]) * dx + (vi - fluid.vy[j]) * dy + (wi - fluid.vz[j]) * dz;
        // (m_j / rho_j) grad W_ij = g_ij rho0 / rho_j
        const float f = approach / ((dx * dx + dy * dy + dz * dz + softening) * fluid.density[j]);
        sx += f * p.gx;
        sy += f * p.gy;
        sz += f * p.gz;
    }
    ax += coefficient * sx;
    ay += coefficient * sy;
    az += coefficient * sz;
}
