#ifndef LUMEQ_CUBICSPLINEKERNEL_H
#define LUMEQ_CUBICSPLINEKERNEL_H

#include <QVector3D>

// The cubic B-spline kernel in three dimensions, with support radius h (it
// is zero from r = h on), as the divergence-free solver's papers write it:
// with q = r / h and k = 8 / (pi h^3),
//
//   W(q) = k (6 q^3 - 6 q^2 + 1)   for 0 <= q <= 1/2
//   W(q) = k 2 (1 - q)^3           for 1/2 < q <= 1
//
// This is Monaghan's M4 spline, 1 / (pi s^3) with support 2s, written for
// s = h / 2. Its integral over space is 1. The density and the pressure
// gradient both take this one kernel, as the divergence-free derivation
// assumes; the coefficients are rounded to float once, from double.
class CubicSplineKernel
{
public:
    explicit CubicSplineKernel(float supportRadius);

    float supportRadius() const { return h; }
    // k = 8 / (pi h^3), which is also W(0).
    float coefficient() const { return k; }

    // W at distance r; zero for r >= h.
    float value(float r) const
    {
        const float q = r * invH;
        if (q >= 1.0f)
            return 0.0f;
        if (q <= 0.5f)
            return k * (6.0f * q * q * q - 6.0f * q * q + 1.0f);
        const float s = 1.0f - q;
        return k * 2.0f * s * s * s;
    }
    float value(const QVector3D& x) const { return value(x.length()); }

    // dW/dr at distance r: l / h (3 q^2 - 2 q) up to q = 1/2, -l / h (1 - q)^2
    // beyond, zero from r = h on.
    float slope(float r) const
    {
        const float q = r * invH;
        if (q >= 1.0f)
            return 0.0f;
        if (q <= 0.5f)
            return l * q * (3.0f * q - 2.0f) * invH;
        const float s = 1.0f - q;
        return -l * s * s * invH;
    }

    // grad W at offset x (from the neighbour to the particle): dW/dr along
    // x / r, with l = 6 k,
    //   dW/dr = l / h (3 q^2 - 2 q)   for q <= 1/2
    //   dW/dr = -l / h (1 - q)^2      for 1/2 < q < 1,
    // and zero at r = 0 and from r = h on.
    QVector3D gradient(const QVector3D& x) const
    {
        const float r = x.length();
        const float q = r * invH;
        if (q >= 1.0f || r == 0.0f)
            return QVector3D();
        float dWdq;
        if (q <= 0.5f) {
            dWdq = l * q * (3.0f * q - 2.0f);
        } else {
            const float s = 1.0f - q;
            dWdq = -l * s * s;
        }
        // dW/dq / h, then along x / r.
        return x * (dWdq * invH / r);
    }

private:
    float h;
    float invH;
    float k;
    float l;
};

#endif
