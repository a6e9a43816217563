#ifndef LUMEQ_PARTICLE_H
#define LUMEQ_PARTICLE_H

#include <QVector3D>

// One SPH particle: fourteen 32-bit fields, all zero when made. A plain
// record so that the particle array is one contiguous block.
struct Particle
{
    QVector3D position;
    QVector3D velocity;
    // From the last force pass, gravity included.
    QVector3D acceleration;
    float mass = 0.0f;
    // Normalised density of the last density pass.
    float density = 0.0f;
    // mass / density.
    float volume = 0.0f;
    // Dimensionless: raw density sum / rest density - 1.
    float pressure = 0.0f;
    // Neighbour-grid cell in which the particle is registered.
    int cell = 0;
};

#endif
