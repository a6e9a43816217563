/*
 * Recuts a fluid's surface on demand, comparing revision numbers to tell whether the last cut
 * still holds.
 */
#include "surface/FluidSurface.h"

#include "fluid/SPH.h"

FluidSurface::FluidSurface(const SPH& fluid, const std::array<unsigned, 3>& cells)
    : liquid(fluid)
    , densityField(fluid)
    , grid(fluid.fluidBounds(), cells[0], cells[1], cells[2])
{
}

bool FluidSurface::isCurrent() const
{
    return extractedAt == liquid.revision();
}

bool FluidSurface::update()
{
    if (isCurrent() || !liquid.isFinite())
        return false;
    grid.extractSurface(densityField);
    // Set only after a cut, so a refused update leaves the surface out of date.
    extractedAt = liquid.revision();
    ++extractionCount;
    return true;
}
