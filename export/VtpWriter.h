#ifndef LUMEQ_VTPWRITER_H
#define LUMEQ_VTPWRITER_H

#include "export/ExportBuffer.h"

#include <QMatrix4x4>
#include <QString>

class ParticleStore;

// Particles as VTK XML PolyData (.vtp), the format ParaView reads natively:
// positions as the points, velocity, density, raw_density, pressure and
// volume as point data, and one vertex cell per particle so that the points show without a
// glyph filter. The arrays follow the XML header as raw little-endian
// appended data, each block led by its byte count (UInt32).
class VtpWriter
{
public:
    // Builds the file in memory. Positions and velocities are mapped by
    // `frame` (the fluid's world matrix), so that the file shows the liquid
    // as the window does. The raw density is taken back from the pressure
    // with `restDensity` (RawDensity).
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
