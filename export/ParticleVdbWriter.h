#ifndef LUMEQ_PARTICLEVDBWRITER_H
#define LUMEQ_PARTICLEVDBWRITER_H

#include "export/ExportBuffer.h"

#include <QMatrix4x4>
#include <QString>

#include <vector>

class ParticleStore;

// The particles of one frame as an OpenVDB points grid named "points", for
// Houdini: the particle's index as id, position P and velocity v in the world frame (metres, y up),
// density (normalised, kg/m^3), raw_density (the summed density, kg/m^3),
// pressure, volume (m^3) and pscale (the radius of a sphere of that volume,
// the size Houdini draws a point at). Points need a file of their own:
// readers that list the grids of a file (Debian's pyopenvdb) refuse one
// that holds points.
class ParticleVdbWriter
{
public:
    // The grid's voxel edge; the point layout's only use of it is to find
    // points near a place, so one smoothing length suits it.
    void encode(const ParticleStore& particles, const QMatrix4x4& frame, float restDensity, double voxelSize,
                double time);
    bool write(const QString& path, const ParticleStore& particles, const QMatrix4x4& frame, float restDensity,
               double voxelSize, double time);

    const ExportBuffer& bytes() const { return buffer; }
    const QString& errorText() const { return error; }

private:
    ExportBuffer buffer;
    QString error;
};

#endif
