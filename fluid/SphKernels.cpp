#include "fluid/SphKernels.h"

SphKernels::SphKernels(float smoothingLength)
    : h(smoothingLength)
    , hSquared(smoothingLength * smoothingLength)
{
    // Powers of h from the stored single-precision h^2, in extended
    // precision; each coefficient is rounded once.
    const long double s = hSquared;
    const long double s3 = s * s * s;
    const long double hl = h;
    // c6 = 315 / (64 pi h^9)
    poly6Coeff = float(315.0L / (s * s3 * hl * (long double)201.06192982974676));
    // cs = cv = 45 / (pi h^6)
    const float coefficient = float(45.0L / (s3 * (long double)3.141592653589793));
    spikyCoeff = coefficient;
    viscosityCoeff = coefficient;
}
