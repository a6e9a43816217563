#ifndef LUMEQ_FLUIDSURFACE_H
#define LUMEQ_FLUIDSURFACE_H

#include "fluid/SurfaceField.h"
#include "surface/SurfacePolygonizer.h"

#include <array>

class SPH;

// The surface of a fluid as triangles: its surface field polygonised over
// the fluid's box, cut again only when the particles have moved since.
class FluidSurface
{
public:
    FluidSurface(const SPH& fluid, const std::array<unsigned, 3>& cells);

    // Samples and polygonises the surface if the particles have changed
    // since it was last done; returns whether it did. A liquid that is no
    // longer finite keeps the surface it had.
    bool update();
    // Whether the triangles are those of the particles as they stand.
    bool isCurrent() const;
    // How many times the surface has been extracted.
    int extractions() const { return extractionCount; }

    const SurfacePolygonizer& polygonizer() const { return grid; }
    SurfacePolygonizer& polygonizer() { return grid; }
    const SurfaceField& field() const { return densityField; }
    SurfaceField& field() { return densityField; }

    FluidSurface(const FluidSurface&) = delete;
    FluidSurface& operator=(const FluidSurface&) = delete;

private:
    const SPH& liquid;
    SurfaceField densityField;
    SurfacePolygonizer grid;
    // The fluid's revision the triangles were cut at; -1 before the first.
    long long extractedAt = -1;
    int extractionCount = 0;
};

#endif
