#ifndef LUMEQ_PARTICLEARRAYS_H
#define LUMEQ_PARTICLEARRAYS_H

class SPH;

// The particles' quantities as the files hold them, copied into plain float
// arrays for scripts, in the particles' order: positions and velocities in
// the world, mapped by the fluid's world matrix as the writers map them
// (three floats a particle); the raw density taken back from the pressure
// (RawDensity) and the pressure as the step keeps it (one float a
// particle). Each array must have room for the fluid's particle count.
class ParticleArrays
{
public:
    static void positions(const SPH& fluid, float* out);
    static void velocities(const SPH& fluid, float* out);
    static void rawDensities(const SPH& fluid, float* out);
    static void pressures(const SPH& fluid, float* out);
};

#endif
