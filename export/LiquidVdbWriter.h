#ifndef LUMEQ_LIQUIDVDBWRITER_H
#define LUMEQ_LIQUIDVDBWRITER_H

#include "export/ExportBuffer.h"
#include "export/FluidDensityField.h"
#include "export/SurfaceDistanceBand.h"

#include <QString>

#include <vector>

class SPH;
class SurfacePolygonizer;

// One frame of the liquid as an OpenVDB file that Blender and Houdini load
// as an animated volume, in the world frame (metres, y up):
//   surface  a narrow-band level set (negative inside) of the surface the
//            polygoniser extracted, the one the window shows;
//   density  a fog volume of the field that surface is cut from, the
//            smoothed density over the rest density (the surface is where
//            it is 0.7), 0 and inactive beyond h of every particle.
// Both share one transform, an axis-aligned grid whose voxel is the
// polygoniser's smallest cell edge, and carry the frame's time.
class LiquidVdbWriter
{
public:
    // Narrow-band half width of the level set, in voxels.
    static constexpr float halfWidth = 3.0f;

    // Builds the file in memory from the fluid's particles, the surface
    // extracted from them and the fluid's world matrix.
    void encode(const SPH& fluid, const SurfacePolygonizer& surface, double time);
    bool write(const QString& path, const SPH& fluid, const SurfacePolygonizer& surface, double time);

    // The voxel edge for a surface's grid, in metres.
    static double voxelSize(const SurfacePolygonizer& surface);

    const ExportBuffer& bytes() const { return buffer; }
    const QString& errorText() const { return error; }

private:
    ExportBuffer buffer;
    // Kept from frame to frame: the surface's triangles in the grid's index
    // space, their distances and the level set's values on the band's box;
    // the particles the fog is summed from, the voxel centres of the fog's
    // box in the fluid's frame and the field there.
    std::vector<float> corners;
    SurfaceDistanceBand band;
    std::vector<float> levels;
    FluidDensityField field;
    std::vector<QVector3D> centres;
    std::vector<float> samples;
    QString error;
};

#endif
