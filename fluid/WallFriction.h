#ifndef LUMEQ_WALLFRICTION_H
#define LUMEQ_WALLFRICTION_H

// Friction between the divergence-free liquid and its walls: the viscous
// term of the liquid (Monaghan's estimate of nu times the Laplacian of the
// velocity) taken over the walls' particles, which stand still, or move
// with the ball:
//
//   a_i = 2 (d + 2) nu_w sum_b V_b ((v_i - v_b) . x_ib) / (|x_ib|^2 + 0.01 h^2) grad W_ib.
//
// Since grad W_ib lies along x_ib, the sum is a symmetric tensor
// T_i = sum_b V_b grad W_ib x_ib^T / (|x_ib|^2 + 0.01 h^2) applied to the
// velocity, so the neighbour walk gathers T_i once and the force costs a
// product per particle. Like the liquid's viscosity it slows sliding as
// well as approach: over a full neighbourhood it estimates nu_w times the
// Laplacian of the velocity, whose wall value is the wall's own.
//
// nu_w is its own constant: a liquid resolved by millimetres does not
// resolve the boundary layer that holds real water back at a wall, and
// water's 1e-6 m^2/s over a spacing would let it slide as if on ice.
class WallFriction
{
public:
    // The six distinct components of T, xx xy xz yy yz zz.
    struct Tensor
    {
        float xx = 0.0f, xy = 0.0f, xz = 0.0f, yy = 0.0f, yz = 0.0f, zz = 0.0f;
    };

    WallFriction(float wallViscosity, float smoothingLength);

    bool isActive() const { return coefficient > 0.0f; }

    // Adds one wall particle at offset (dx, dy, dz) = x_i - x_b, distance
    // r2 squared, whose V_b grad W_ib is f (dx, dy, dz).
    void gather(Tensor& t, float f, float dx, float dy, float dz, float r2) const
    {
        const float e = f / (r2 + softening);
        t.xx += e * dx * dx;
        t.xy += e * dx * dy;
        t.xz += e * dx * dz;
        t.yy += e * dy * dy;
        t.yz += e * dy * dz;
        t.zz += e * dz * dz;
    }

    // Adds the acceleration 2 (d + 2) nu_w T v, for v the velocity
    // relative to the wall, to (ax, ay, az).
    void add(const Tensor& t, float u, float v, float w, float& ax, float& ay, float& az) const
    {
        ax += coefficient * (t.xx * u + t.xy * v + t.xz * w);
        ay += coefficient * (t.xy * u + t.yy * v + t.yz * w);
        az += coefficient * (t.xz * u + t.yz * v + t.zz * w);
    }

private:
    // 2 (d + 2) nu_w
    float coefficient;
    // 0.01 h^2, as the liquid's viscosity softens it.
    float softening;
};

#endif
