#ifndef LUMEQ_RAWDENSITY_H
#define LUMEQ_RAWDENSITY_H

// The raw summed density of a particle, sum_j m_j W_ij in kg/m^3, as the
// density pass found it. The step keeps only pressure = raw / rest - 1
// (and the normalised density, which stays near the rest density), so the
// sum is taken back from the pressure: pressure + 1 is exact in double, and
// the one rounding of the product leaves the result within one float step
// of the sum wherever the raw density is at least half the rest density.
// Below that, pressure itself was rounded (q - 1 for q under 0.5), and the
// result is within 4.5e-5 kg/m^3 and half a float step of the sum.
class RawDensity
{
public:
    static float fromPressure(float pressure, float restDensity)
    {
        return float((double(pressure) + 1.0) * double(restDensity));
    }
};

#endif
