#ifndef LUMEQ_PARTICLEPLYWRITER_H
#define LUMEQ_PARTICLEPLYWRITER_H

#include "export/ExportBuffer.h"

#include <QMatrix4x4>
#include <QString>

class ParticleStore;

// Particles as a binary little-endian PLY point cloud: one vertex per
// particle with its position, velocity (vx, vy, vz), density, raw_density,
// pressure and volume as float properties, and no faces. Blender imports it as a mesh of
// loose vertices.
class ParticlePlyWriter
{
public:
    // Builds the file in memory; positions and velocities mapped by `frame`
    // (the fluid's world matrix); the raw density taken back from the
    // pressure with `restDensity` (RawDensity).
    void encode(const ParticleStore& particles, const QMatrix4x4& frame, float restDensity);
    // encode(), then writes the file safely (ExportBuffer::saveAs).
    bool write(const QString& path, const ParticleStore& particles, const QMatrix4x4& frame, float restDensity);

    const ExportBuffer& bytes() const { return buffer; }
    const QString& errorText() const { return error; }

private:
    ExportBuffer buffer;
    QString error;
};

#endif
