#ifndef LUMEQ_PARTICLESTORE_H
#define LUMEQ_PARTICLESTORE_H

#include "fluid/Particle.h"

#include <QVector>

// The particle array. It is never shared, so non-const access never copies
// it; the passes still fetch their pointers once, before their parallel
// regions.
class ParticleStore
{
public:
    explicit ParticleStore(int count);

    ParticleStore(const ParticleStore&) = delete;
    ParticleStore& operator=(const ParticleStore&) = delete;

    Particle& operator[](int index) { return particles[index]; }
    const Particle& operator[](int index) const { return particles.at(index); }
    int count() const { return particles.size(); }
    // Room without growing. Growth doubles it, so that a liquid that grows
    // a little at a time allocates now and then, not every time.
    int capacity() const { return particles.capacity(); }
    void append(const Particle& particle);
    // Keeps the first `count` particles; the room stays.
    void truncate(int count) { particles.resize(count); }

    // Whole-array access for the passes.
    Particle* data() { return particles.data(); }
    const Particle* constData() const { return particles.constData(); }
    const QVector<Particle>& array() const { return particles; }

    // Radius of the sphere whose volume is the given one: the size a
    // particle is drawn at.
    static float radiusOfVolume(float volume);

private:
    QVector<Particle> particles;
};

#endif
