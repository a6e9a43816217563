#ifndef LUMEQ_SURFACETENSION_H
#define LUMEQ_SURFACETENSION_H

struct FluidColumns;

// Surface tension of the divergence-free step as cohesion between
// particles: Akinci, Akinci and Teschner, "Versatile surface tension and
// adhesion for SPH fluids" (SIGGRAPH Asia 2013), its cohesion term,
//
//   a_i = -gamma sum_j K_ij m_j C(|x_ij|) x_ij / |x_ij|,   K_ij = 2 rho0 / (rho_i + rho_j),
//
//   C(r) = 32 / (pi h^9) (h - r)^3 r^3              for h/2 < r <= h,
//   C(r) = 32 / (pi h^9) (2 (h - r)^3 r^3 - h^6/64)  for 0 < r <= h/2,
//
// attracting at a distance and repelling close up. The coefficient comes
// from the surface tension sigma (N/m; water at 20 degrees C: 0.0728) by
// the rule for a liquid held together by pair forces (Kirkwood and Buff),
// sigma = (pi / 8) n^2 int_0^h r^4 F(r) dr with n = rho0 / m particles per
// m^3 and F = gamma m^2 C; the integral is 21 h^2 / (880 pi), so
//
//   gamma = 7040 sigma / (21 rho0^2 h^2),
//
// the same for every particle size. K_ij makes up for the neighbours a
// particle at the surface lacks. Walls attract nothing.
class SurfaceTension
{
public:
    SurfaceTension(float sigma, float restDensity, float smoothingLength);

    bool isActive() const { return gamma > 0.0f; }
    float coefficient() const { return gamma; }
    // C(r) of the cohesion, in 1/m^3.
    float cohesion(float r) const;

    // Adds slot i's cohesive acceleration to (ax, ay, az).
    void add(int i, const FluidColumns& fluid, float& ax, float& ay, float& az) const;

private:
    float gamma;
    float h;
    float invH;
    // 32 / (pi h^3): C(r) = scale f(r / h), f(q) = (1 - q)^3 q^3, ...
    float scale;
};

#endif
