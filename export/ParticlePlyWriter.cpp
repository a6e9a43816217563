/*
 * Builds a particle file in memory as a text header followed by packed binary records, then saves
 * it in one go. encode() empties the buffer first, so one writer can serve frame after frame, and
 * write() passes on whether the saving worked.
 */
#include "export/ParticlePlyWriter.h"

#include "export/RawDensity.h"
#include "fluid/ParticleStore.h"

void ParticlePlyWriter::encode(const ParticleStore& particles, const QMatrix4x4& frame, float restDensity)
{
    const int count = particles.count();
    buffer.clear();
    buffer.appendText("ply\n"
                      "format binary_little_endian 1.0\n"
                      "comment Lumeq particles\n"
                      "element vertex ");
    buffer.appendInteger(count);
    buffer.appendText("\n"
                      "property float x\n"
                      "property float y\n"
                      "property float z\n"
                      "property float vx\n"
                      "property float vy\n"
                      "property float vz\n"
                      "property float density\n"
                      "property float raw_density\n"
                      "property float pressure\n"
                      "property float volume\n"
                      "end_header\n");

    // Ten floats a record: three of position, three of velocity and four scalars, so 1,000
    // particles take 40,000 bytes. The room is made once and filled through `at`, which moves on
    // with each put().
    char* at = buffer.extend(size_t(count) * 10 * sizeof(float));
    const Particle* p = particles.constData();
    for (int i = 0; i < count; ++i) {
        const QVector3D position = frame.map(p[i].position);
        const QVector3D velocity = frame.mapVector(p[i].velocity);
        for (int a = 0; a < 3; ++a)
            at = ExportBuffer::put(at, position[a]);
        for (int a = 0; a < 3; ++a)
            at = ExportBuffer::put(at, velocity[a]);
        // The order of the puts must match the header's property lines, since the records carry no
        // names of their own.
        at = ExportBuffer::put(at, p[i].density);
        at = ExportBuffer::put(at, RawDensity::fromPressure(p[i].pressure, restDensity));
        at = ExportBuffer::put(at, p[i].pressure);
        at = ExportBuffer::put(at, p[i].volume);
    }
}

bool ParticlePlyWriter::write(const QString& path, const ParticleStore& particles, const QMatrix4x4& frame,
                              float restDensity)
{
    encode(particles, frame, restDensity);
    return buffer.saveAs(path, error);
}
