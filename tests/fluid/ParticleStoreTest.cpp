#include "fluid/ParticleStore.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QPair>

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

TEST(ParticleStore, NewStoreHoldsZeroParticlesAndNoMesh)
{
    const ParticleStore store(3000);
    ASSERT_EQ(store.count(), 3000);
    for (int i = 0; i < store.count(); ++i) {
        const Particle& p = store[i];
        ASSERT_TRUE(p.position.isNull() && p.velocity.isNull() && p.acceleration.isNull()) << i;
        ASSERT_TRUE(p.mass == 0 && p.density == 0 && p.volume == 0 && p.pressure == 0 && p.cell == 0) << i;
    }
    EXPECT_EQ(store.indexCount(), 0);
    EXPECT_FALSE(store.hasMesh());
}

TEST(SphereMesh, PolesAndFirstRingUseTheFixedValues)
{
    const QVector<QVector3D> v = ParticleStore::sphereVertices();
    ASSERT_EQ(v.size(), 92);
    EXPECT_EQ(v[0], QVector3D(0.0f, -1.0f, 0.0f));
    EXPECT_EQ(v[91], QVector3D(0.0f, 1.0f, 0.0f));
    // Ring 1, j = 0: (sin(pi/10), -cos(pi/10), 0) from the two constants.
    EXPECT_EQ(v[1], QVector3D(float(0.3090170026893479), float(-0.9510565135936411), 0.0f));
    // Every ring-1 vertex shares that y.
    for (int j = 0; j < 10; ++j)
        EXPECT_EQ(v[1 + j].y(), float(-0.9510565135936411)) << j;
    // Ring 5 lies at theta = pi/2 rounded to a float (1.5707963705); its
    // y is -cos of that, 4.371139e-8, not 0.
    EXPECT_EQ(v[41].y(), float(4.371139000186241e-08));
    EXPECT_EQ(v[41].x(), 1.0f);
    EXPECT_EQ(v[41].z(), 0.0f);
}

TEST(SphereMesh, VerticesLieOnTheUnitSphereInRingOrder)
{
    const QVector<QVector3D> v = ParticleStore::sphereVertices();
    const double pi = 3.141592653589793;
    for (int i = 1; i <= 9; ++i)
        for (int j = 0; j < 10; ++j) {
            const QVector3D& p = v[1 + 10 * (i - 1) + j];
            EXPECT_NEAR(p.length(), 1.0, 1e-6) << i << "," << j;
            EXPECT_NEAR(p.y(), -std::cos(i * pi / 10), 1e-6) << i << "," << j;
            EXPECT_NEAR(p.x(), std::cos(j * 2 * pi / 10) * std::sin(i * pi / 10), 1e-6) << i << "," << j;
            EXPECT_NEAR(p.z(), std::sin(j * 2 * pi / 10) * std::sin(i * pi / 10), 1e-6) << i << "," << j;
        }
}

TEST(SphereMesh, IndicesStartAndEndWithTheCapTriangles)
{
    const QVector<unsigned int> idx = ParticleStore::sphereIndices();
    ASSERT_EQ(idx.size(), 540);
    EXPECT_EQ(idx.mid(0, 3), QVector<unsigned int>({ 0, 2, 1 }));
    EXPECT_EQ(idx.mid(537, 3), QVector<unsigned int>({ 91, 90, 81 }));
    // First band triangles: a = 1, b = 2, c = 11, d = 12 -> (1, 2, 12), (1, 12, 11).
    EXPECT_EQ(idx.mid(30, 6), QVector<unsigned int>({ 1, 2, 12, 1, 12, 11 }));
}

TEST(SphereMesh, ClosedSurfaceWoundClockwiseFromOutside)
{
    const QVector<QVector3D> v = ParticleStore::sphereVertices();
    const QVector<unsigned int> idx = ParticleStore::sphereIndices();
    QMap<QPair<unsigned, unsigned>, int> directedEdges;
    for (int t = 0; t < idx.size(); t += 3) {
        const unsigned a = idx[t], b = idx[t + 1], c = idx[t + 2];
        ASSERT_TRUE(a < 92 && b < 92 && c < 92) << "triangle " << t / 3;
        const QVector3D normal = QVector3D::crossProduct(v[b] - v[a], v[c] - v[a]);
        const QVector3D centre = (v[a] + v[b] + v[c]) / 3.0f;
        EXPECT_LT(QVector3D::dotProduct(normal, centre), 0.0f) << "triangle " << t / 3;
        ++directedEdges[qMakePair(a, b)];
        ++directedEdges[qMakePair(b, c)];
        ++directedEdges[qMakePair(c, a)];
    }
    // A closed, consistently wound mesh uses each edge once in each direction.
    for (auto it = directedEdges.constBegin(); it != directedEdges.constEnd(); ++it) {
        EXPECT_EQ(it.value(), 1) << it.key().first << "->" << it.key().second;
        EXPECT_EQ(directedEdges.value(qMakePair(it.key().second, it.key().first)), 1)
            << it.key().first << "->" << it.key().second;
    }
    EXPECT_EQ(directedEdges.size(), 540);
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
    for (size_t k = 0; k < sizeof(cases) / sizeof(cases[0]); ++k)
        EXPECT_FLOAT_EQ(ParticleStore::radiusOfVolume(cases[k].volume), float(cases[k].radius)) << "case " << k;
    EXPECT_FLOAT_EQ(ParticleStore::radiusOfVolume(0.001f) / ParticleStore::radiusOfVolume(0.0005f),
                    float(std::cbrt(2.0)));
}

TEST(ParticleRadius, ModelMatrixScalesThenTranslates)
{
    const float volume = 1.5f / 3000.0f;
    const float r = ParticleStore::radiusOfVolume(volume);
    const QMatrix4x4 m = ParticleStore::particleMatrix(QVector3D(0.1f, 0.2f, 0.3f), volume);
    const QMatrix4x4 expected(r, 0, 0, 0.1f,
                              0, r, 0, 0.2f,
                              0, 0, r, 0.3f,
                              0, 0, 0, 1);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(m(row, column), expected(row, column)) << row << "," << column;
    // The unit mesh's pole lands r below the particle.
    EXPECT_TRUE(qFuzzyCompare(m.map(QVector3D(0, -1, 0)), QVector3D(0.1f, 0.2f - r, 0.3f)));
}
