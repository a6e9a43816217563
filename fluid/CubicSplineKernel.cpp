#include "fluid/CubicSplineKernel.h"

#include <cmath>

CubicSplineKernel::CubicSplineKernel(float supportRadius)
    : h(supportRadius)
{
    // From the float h in double, each coefficient rounded once.
    const double hd = supportRadius;
    const double pi = 3.141592653589793;
    invH = float(1.0 / hd);
    // k = 8 / (pi h^3), l = 48 / (pi h^3)
    k = float(8.0 / (pi * hd * hd * hd));
    l = float(48.0 / (pi * hd * hd * hd));
}
