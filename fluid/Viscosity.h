#ifndef LUMEQ_VISCOSITY_H
#define LUMEQ_VISCOSITY_H

struct FluidColumns;

// The viscous force of the divergence-free step: Monaghan's SPH estimate of
// nu times the Laplacian of the velocity (Monaghan, "Smoothed particle
// hydrodynamics", Rep. Prog. Phys. 68, 2005, eq. 6.2), for a kinematic
// viscosity nu in m^2/s (water at 20 degrees C: 1.0e-6):
//
//   a_i = 2 (d + 2) nu sum_j (m_j / rho_j) (v_ij . x_ij) / (|x_ij|^2 + 0.01 h^2) grad W_ij,   d = 3,
//
// with v_ij = v_i - v_j and x_ij = x_i - x_j. It conserves momentum, damps
// only particles that approach or part, and leaves a uniform or a rigidly
// turning velocity alone. Walls exert none: the liquid slips along them.
class Viscosity
{
public:
    Viscosity(float kinematicViscosity, float smoothingLength);

    bool isActive() const { return coefficient > 0.0f; }
    float kinematic() const { return nu; }

    // Adds slot i's viscous acceleration to (ax, ay, az).
    void add(int i, const FluidColumns& fluid, float& ax, float& ay, float& az) const;

private:
    float nu;
    // 2 (d + 2) nu
    float coefficient;
    // 0.01 h^2: keeps the sum finite for particles that nearly meet.
    float softening;
};

#endif
