/*
 * Copies particle quantities out of the fluid, one quantity a call, with the entries in the
 * particle store's order. Vectors are written as consecutive x, y, z, so particle 2 starts at
 * out[6], while a scalar of particle 2 is out[2].
 */
#include "export/ParticleArrays.h"

#include "export/RawDensity.h"
#include "fluid/SPH.h"

void ParticleArrays::positions(const SPH& fluid, float* out)
{
    const QMatrix4x4 frame = fluid.worldMatrix();
    const Particle* p = fluid.particleStore().constData();
    for (int i = 0; i < fluid.particleStore().count(); ++i) {
        const QVector3D position = frame.map(p[i].position);
        for (int a = 0; a < 3; ++a)
            *out++ = position[a];
    }
}

void ParticleArrays::velocities(const SPH& fluid, float* out)
{
    const QMatrix4x4 frame = fluid.worldMatrix();
    const Particle* p = fluid.particleStore().constData();
    for (int i = 0; i < fluid.particleStore().count(); ++i) {
        // mapVector() leaves out the matrix's translation, which has to shift positions but must
        // not be added to velocities.
        const QVector3D velocity = frame.mapVector(p[i].velocity);
        for (int a = 0; a < 3; ++a)
            *out++ = velocity[a];
    }
}

void ParticleArrays::rawDensities(const SPH& fluid, float* out)
{
    const Particle* p = fluid.particleStore().constData();
    for (int i = 0; i < fluid.particleStore().count(); ++i)
        out[i] = RawDensity::fromPressure(p[i].pressure, fluid.restDensity());
}

void ParticleArrays::pressures(const SPH& fluid, float* out)
{
    const Particle* p = fluid.particleStore().constData();
    for (int i = 0; i < fluid.particleStore().count(); ++i)
        out[i] = p[i].pressure;
}
