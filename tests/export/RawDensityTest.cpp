#include "export/RawDensity.h"
#include "fluid/SPH.h"
#include "scene/Simulation.h"
#include "scene/ScenePreset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

// The raw density the files carry is the density pass's sum, taken back
// from the pressure: checked against an all-pairs sum in double.

TEST(RawDensity, IsTheSummedDensityOfTheLastDensityPass)
{
    for (const ScenePreset* preset : { &ScenePreset::sphere(), &ScenePreset::cube() }) {
        std::srand(1);
        std::unique_ptr<Simulation> scene = preset->createSimulation();
        SPH* fluid = &scene->fluid();
        fluid->frame().rotate(25.0f, 0.0f, 0.0f, 1.0f);
        for (int s = 0; s < 40; ++s)
            fluid->step(fluid->maxTimeStep());
        // A step of no time sums the densities where the particles stand.
        fluid->step(0.0f);

        const ParticleStore& store = fluid->particleStore();
        const double h2 = double(fluid->kernels().smoothingLengthSquared());
        const double c6 = double(fluid->kernels().poly6Coefficient());
        double worstRaw = 0.0;
        double worstNormalised = 0.0;
        for (int i = 0; i < store.count(); ++i) {
            // rho_i = sum_j m_j c6 (h^2 - r^2)^3 over |r| < h
            double sum = 0.0;
            for (int j = 0; j < store.count(); ++j) {
                const QVector3D r = store[i].position - store[j].position;
                const double r2 = double(r.x()) * r.x() + double(r.y()) * r.y() + double(r.z()) * r.z();
                if (r2 < h2)
                    sum += double(store[j].mass) * c6 * std::pow(h2 - r2, 3);
            }
            const double raw = RawDensity::fromPressure(store[i].pressure, fluid->restDensity());
            worstRaw = std::max(worstRaw, std::abs(raw - sum) / sum);
            worstNormalised = std::max(worstNormalised, std::abs(double(store[i].density) - sum) / sum);
        }
        // Single-precision sums of some tens of terms.
        EXPECT_LT(worstRaw, 2e-5) << preset->label.toStdString();
        // The normalised density is another quantity: at the surface it
        // stays near the rest density where the sum falls well below it.
        EXPECT_GT(worstNormalised, 0.05) << preset->label.toStdString();
    }
}

TEST(RawDensity, TakesBackTheSumWithinOneFloatStep)
{
    // pressure = fl(fl(sum / rho0) - 1), as the density pass stores it.
    const float restDensity = 998.29f;
    std::srand(7);
    for (int n = 0; n < 100000; ++n) {
        const float sum = 500.0f + 3000.0f * float(std::rand()) / float(RAND_MAX);
        const float pressure = sum / restDensity - 1.0f;
        const float back = RawDensity::fromPressure(pressure, restDensity);
        ASSERT_LE(std::abs(back - sum), std::nextafter(sum, 1e30f) - sum) << "case " << n << ": sum " << sum;
    }
}

TEST(RawDensity, StaysCloseBelowHalfTheRestDensity)
{
    // Below 0.5, q = sum / rho0 rounds by at most 2^-26 and q - 1 by half
    // a step of [0.5, 1), 2^-25: 998.29 * (2^-26 + 2^-25) = 4.46e-5 kg/m^3,
    // plus half a step of the result for the product's rounding.
    const float restDensity = 998.29f;
    std::srand(11);
    for (int n = 0; n < 100000; ++n) {
        const float sum = 1.0f + 498.0f * float(std::rand()) / float(RAND_MAX);
        const float pressure = sum / restDensity - 1.0f;
        const float back = RawDensity::fromPressure(pressure, restDensity);
        const float step = std::nextafter(sum, 1e30f) - sum;
        ASSERT_LE(std::abs(back - sum), 4.5e-5f + 0.5f * step) << "case " << n << ": sum " << sum;
    }
}
