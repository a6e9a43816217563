#ifndef LUMEQ_RELIABILITYSUPPORT_H
#define LUMEQ_RELIABILITYSUPPORT_H

#include "Geometry/Cube.h"
#include "Geometry/Cylinder.h"
#include "Geometry/Sphere.h"
#include "fluid/SPH.h"
#include "tests/support/GridCheck.h"
#include "tests/support/ShapeOracle.h"

#include <gtest/gtest.h>

#include <QMatrix4x4>
#include <QVector3D>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

// Collisions leave a particle 0.001 inside the wall; this much more is
// rounding, anything beyond it an escape.
constexpr float wallTolerance = 1e-4f;

// Faster than anything gravity and the pressure of this much liquid can
// produce in a unit container: a particle this fast has blown up.
constexpr float blowUpSpeed = 1000.0f;

inline bool finite(const QVector3D& v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

// The first broken invariant of the fluid, or an empty string: the
// particle count, finite fields, a sane speed, every particle inside its
// container and out of every obstacle, and the grid in step with the
// particles. An unplaced built-in container is measured against its exact
// shape; any other answers for itself.
inline std::string brokenInvariant(const SPH& fluid, int expectedCount)
{
    std::ostringstream out;
    const ParticleStore& store = fluid.particleStore();
    const int count = store.count();
    if (count != expectedCount) {
        out << "particle count " << count << ", expected " << expectedCount;
        return out.str();
    }
    const UnitShape shape = unitShapeOf(fluid.placedContainer().shape());
    const bool exact = fluid.placedContainer().shape()->isConvex() && fluid.placedContainer().isIdentity();
    for (int i = 0; i < count; ++i) {
        const Particle& p = store[i];
        if (!finite(p.position) || !finite(p.velocity) || !finite(p.acceleration) || !std::isfinite(p.mass)
            || !std::isfinite(p.density) || !std::isfinite(p.volume) || !std::isfinite(p.pressure)) {
            out << "particle " << i << " has a field that is not finite";
            return out.str();
        }
        if (p.velocity.length() > blowUpSpeed) {
            out << "particle " << i << " moves at " << p.velocity.length();
            return out.str();
        }
        const double distance = exact ? shapeExcess(shape, p.position) : 0.0;
        if (distance > wallTolerance || (!exact && !fluid.placedContainer().contains(p.position))) {
            out << "particle " << i << " is " << distance << " outside its container at (" << p.position.x() << ", "
                << p.position.y() << ", " << p.position.z() << ")";
            return out.str();
        }
        for (size_t k = 0; k < fluid.obstacles().size(); ++k)
            if (fluid.obstacles()[k].contains(p.position)) {
                out << "particle " << i << " is inside obstacle " << k;
                return out.str();
            }
    }
    return gridMismatch(fluid);
}

// A whole number from the environment, or the fallback when unset or empty.
inline int environmentNumber(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return fallback;
    return std::atoi(value);
}

// Resident set size of this process in bytes, from /proc/self/statm.
inline long residentBytes()
{
    long pages = 0;
    long resident = 0;
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file)
        return 0;
    if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    std::fclose(file);
    return resident * sysconf(_SC_PAGESIZE);
}

// A user sloshing the liquid: gestures one after the other, each a turn of
// the fluid object about a random axis through the scene origin. Slow tilts,
// quick swings, jumps of up to half a turn in one frame, shaking back and
// forth, and rests. Turns are applied as the view applies them: L = R^-1 L.
class Slosher
{
public:
    explicit Slosher(unsigned seed) : random(seed ^ 0x5f3759dfu) {}

    void turn(QMatrix4x4& fluidMatrix)
    {
        if (left <= 0)
            nextGesture();
        --left;
        ++elapsed;
        float angle = perFrame;
        if (shakePeriod > 0)
            angle = shakeAmplitude * std::sin(6.2831853f * float(elapsed) / float(shakePeriod));
        if (angle == 0.0f)
            return;
        QMatrix4x4 rotation;
        rotation.rotate(angle, axis);
        fluidMatrix = rotation.inverted() * fluidMatrix;
        turned += std::fabs(angle);
    }

    double turnedDegrees() const { return turned; }

private:
    float uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); }
    int between(int a, int b) { return std::uniform_int_distribution<int>(a, b)(random); }

    void nextGesture()
    {
        // Uniform direction on the unit sphere.
        const float z = uniform(-1.0f, 1.0f);
        const float phi = uniform(0.0f, 6.2831853f);
        const float s = std::sqrt(std::max(0.0f, 1.0f - z * z));
        axis = QVector3D(s * std::cos(phi), s * std::sin(phi), z);

        const float angle = uniform(-180.0f, 180.0f);
        shakePeriod = 0;
        elapsed = 0;
        switch (between(0, 4)) {
        case 0: // slow tilt
            left = between(100, 1500);
            perFrame = angle / float(left);
            break;
        case 1: // quick swing
            left = between(3, 40);
            perFrame = angle / float(left);
            break;
        case 2: // jump in one frame
            left = 1;
            perFrame = angle;
            break;
        case 3: // shaking back and forth
            left = between(30, 400);
            shakePeriod = between(6, 80);
            shakeAmplitude = uniform(1.0f, 30.0f);
            perFrame = 0.0f;
            break;
        default: // rest
            left = between(1, 300);
            perFrame = 0.0f;
            break;
        }
    }

    std::mt19937 random;
    QVector3D axis { 0.0f, 0.0f, 1.0f };
    float perFrame = 0.0f;
    float shakeAmplitude = 0.0f;
    int shakePeriod = 0;
    int left = 0;
    int elapsed = 0;
    double turned = 0.0;
};

#endif
