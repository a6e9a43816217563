/*
 * Checks that particles start out as zeros, alone or in a store, and that a particle's radius is
 * that of a sphere with its volume.
 */
#include "fluid/ParticleStore.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Particle, NewParticleIsAllZero)
{
    const Particle particle;
    EXPECT_EQ(particle.position, QVector3D(0, 0, 0));
    EXPECT_EQ(particle.velocity, QVector3D(0, 0, 0));
    EXPECT_EQ(particle.acceleration, QVector3D(0, 0, 0));
    EXPECT_EQ(particle.mass, 0.0f);
    EXPECT_EQ(particle.density, 0.0f);
    EXPECT_EQ(particle.volume, 0.0f);
    EXPECT_EQ(particle.pressure, 0.0f);
    EXPECT_EQ(particle.cell, 0);
}

TEST(ParticleStore, NewStoreHoldsZeroParticles)
{
    const ParticleStore store(3000);
    ASSERT_EQ(store.count(), 3000);
    for (int i = 0; i < store.count(); ++i) {
        const Particle& p = store[i];
        ASSERT_TRUE(p.position.isNull() && p.velocity.isNull() && p.acceleration.isNull()) << i;
        ASSERT_TRUE(p.mass == 0 && p.density == 0 && p.volume == 0 && p.pressure == 0 && p.cell == 0) << i;
    }
}

TEST(ParticleRadius, SphereOfTheParticleVolume)
{
    struct Case { float volume; double radius; };
    const Case cases[] = {
        { float(4.0 * 3.141592653589793 / 3.0), 1.0 },
        // cbrt(3 0.0005 / (4 pi)) = cbrt(1.193662e-4)
        { 1.5f / 3000.0f, 0.04923725109213484 },
        { 0.0f, 0.0 },
    };
    // The radius is cbrt(3 V / (4 pi)), so the first volume, 4 pi / 3, gives the unit radius and a
    // zero volume gives zero.
    for (size_t k = 0; k < sizeof(cases) / sizeof(cases[0]); ++k)
        EXPECT_FLOAT_EQ(ParticleStore::radiusOfVolume(cases[k].volume), float(cases[k].radius)) << "case " << k;
    // Doubling the volume must stretch the radius by cbrt(2), about 1.26, whatever constant stands
    // in front of the cube root.
    EXPECT_FLOAT_EQ(ParticleStore::radiusOfVolume(0.001f) / ParticleStore::radiusOfVolume(0.0005f),
                    float(std::cbrt(2.0)));
}
