/*
 * Holds the particles, making room ahead of appends, and turns volumes into sphere radii.
 */
#include "fluid/ParticleStore.h"

#include <algorithm>
#include <cmath>

ParticleStore::ParticleStore(int count)
    : particles(count)
{
}

void ParticleStore::append(const Particle& particle)
{
    // Starting from no capacity, this reserves 16, then 32, then 64.
    if (particles.size() == particles.capacity())
        particles.reserve(std::max(16, 2 * particles.capacity()));
    particles.append(particle);
}

float ParticleStore::radiusOfVolume(float volume)
{
    // r = (3 V / (4 pi))^(1/3)
    return float(std::pow(double(volume) * 3.0 / 12.566370614359172, 0.3333333333333333));
}
