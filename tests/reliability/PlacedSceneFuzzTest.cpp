#include "ReliabilitySupport.h"

#include "scene/SceneFile.h"
#include "scene/ScenePreset.h"
#include "scene/Simulation.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

// Copies of the built-in scenes and the examples made larger, smaller,
// turned and moved far from the origin, as a user's own scene may be. Each
// copy is either refused in one line or runs right: every particle finite,
// inside its container and out of its obstacles, and no faster than a few
// times the faster of free fall from the container's height and the
// liquid's own speed of sound (a randomly started liquid lets its pressure
// go at that speed, whatever its size). LUMEQ_PLACED_FUZZ_STEPS sets the
// steps of each run (`make soak` runs longer ones, and the high-resolution
// scene too).

namespace {

struct Seed
{
    QString path;  // where relative mesh files are found
    QJsonObject scene;
};

QJsonObject readObject(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

std::vector<Seed> seeds(bool withHighResolution)
{
    std::vector<Seed> found;
    for (const char* name : { "sphere", "cube", "cylinder", "sphere-high-resolution" }) {
        if (!withHighResolution && std::strcmp(name, "sphere-high-resolution") == 0)
            continue;
        const QString path = QStringLiteral(":/Scenes/%1.json").arg(QLatin1String(name));
        found.push_back({ QStringLiteral("%1.json").arg(QLatin1String(name)), readObject(path) });
    }
    for (const char* name : { "bowl", "hourglass", "sloshing-tank" }) {
        const QString path = QStringLiteral(LUMEQ_SOURCE_DIR "/examples/%1.json").arg(QLatin1String(name));
        found.push_back({ path, readObject(path) });
    }
    return found;
}

QJsonArray vector3(double x, double y, double z)
{
    return QJsonArray{ x, y, z };
}

QVector3D vectorOf(const QJsonValue& value, float fallback)
{
    if (value.isDouble())
        return QVector3D(float(value.toDouble()), float(value.toDouble()), float(value.toDouble()));
    const QJsonArray a = value.toArray();
    if (a.size() != 3)
        return QVector3D(fallback, fallback, fallback);
    return QVector3D(float(a[0].toDouble()), float(a[1].toDouble()), float(a[2].toDouble()));
}

// One way of placing a scene: every length times `scale`, turned by `turn`
// degrees about the world's z axis through the origin, then moved by `move`.
struct Placement
{
    double scale;
    double turn;
    QVector3D move;
};

// A shape's placement carried through the similarity: its position mapped,
// its scale multiplied and the turn added to its rotation about z, which
// is the outermost of its rotations.
QJsonObject placedShape(QJsonObject shape, const Placement& p)
{
    const QVector3D position = vectorOf(shape.value(QLatin1String("position")), 0.0f);
    const QVector3D scale = vectorOf(shape.value(QLatin1String("scale")), 1.0f);
    const QVector3D rotation = vectorOf(shape.value(QLatin1String("rotation")), 0.0f);
    const double c = std::cos(p.turn * M_PI / 180.0), s = std::sin(p.turn * M_PI / 180.0);
    const double x = double(position.x()), y = double(position.y());
    shape[QLatin1String("position")] = vector3(double(p.move.x()) + p.scale * (c * x - s * y),
                                               double(p.move.y()) + p.scale * (s * x + c * y),
                                               double(p.move.z()) + p.scale * double(position.z()));
    shape[QLatin1String("scale")] =
        vector3(p.scale * double(scale.x()), p.scale * double(scale.y()), p.scale * double(scale.z()));
    shape[QLatin1String("rotation")] = vector3(double(rotation.x()), double(rotation.y()), double(rotation.z()) + p.turn);
    return shape;
}

// The scene as a user would write it at another size and place: lengths,
// volume and h scale with it; the liquid's constants stay, and the step is
// left to the loader, since the one written was chosen for the old size.
QJsonObject placedScene(QJsonObject scene, const Placement& p)
{
    scene[QLatin1String("container")] = placedShape(scene.value(QLatin1String("container")).toObject(), p);
    QJsonArray obstacles;
    for (const QJsonValue& obstacle : scene.value(QLatin1String("obstacles")).toArray())
        obstacles.append(placedShape(obstacle.toObject(), p));
    if (!obstacles.isEmpty())
        scene[QLatin1String("obstacles")] = obstacles;
    QJsonObject fluid = scene.value(QLatin1String("fluid")).toObject();
    if (fluid.contains(QLatin1String("volume")))
        fluid[QLatin1String("volume")] = fluid.value(QLatin1String("volume")).toDouble() * std::pow(p.scale, 3.0);
    // Boxes are turned only by quarter turns, which keep them boxes.
    QJsonArray boxes;
    for (const QJsonValue& value : fluid.value(QLatin1String("boxes")).toArray()) {
        const Placement corner{ p.scale, p.turn, p.move };
        QJsonObject box = value.toObject();
        const QJsonObject low = placedShape(QJsonObject{ { "position", box.value(QLatin1String("min")) } }, corner);
        const QJsonObject high = placedShape(QJsonObject{ { "position", box.value(QLatin1String("max")) } }, corner);
        const QVector3D a = vectorOf(low.value(QLatin1String("position")), 0.0f);
        const QVector3D b = vectorOf(high.value(QLatin1String("position")), 0.0f);
        box[QLatin1String("min")] = vector3(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::min(a.z(), b.z()));
        box[QLatin1String("max")] = vector3(std::max(a.x(), b.x()), std::max(a.y(), b.y()), std::max(a.z(), b.z()));
        boxes.append(box);
    }
    if (!boxes.isEmpty())
        fluid[QLatin1String("boxes")] = boxes;
    scene[QLatin1String("fluid")] = fluid;
    QJsonObject physics = scene.value(QLatin1String("physics")).toObject();
    if (physics.contains(QLatin1String("smoothingLength")))
        physics[QLatin1String("smoothingLength")] = physics.value(QLatin1String("smoothingLength")).toDouble() * p.scale;
    physics.remove(QLatin1String("longestStep"));
    scene[QLatin1String("physics")] = physics;
    scene.remove(QLatin1String("camera"));
    return scene;
}

// The first way the run went wrong, or an empty string.
std::string wrongRun(const SPH& fluid, float speedLimit)
{
    std::ostringstream out;
    const ParticleStore& store = fluid.particleStore();
    for (int i = 0; i < store.count(); ++i) {
        const Particle& particle = store[i];
        if (!finite(particle.position) || !finite(particle.velocity)) {
            out << "particle " << i << " is not finite";
            return out.str();
        }
        if (particle.velocity.length() > speedLimit) {
            out << "particle " << i << " moves at " << particle.velocity.length() << " m/s, over " << speedLimit;
            return out.str();
        }
        if (!fluid.placedContainer().contains(particle.position)) {
            out << "particle " << i << " is outside its container";
            return out.str();
        }
        for (size_t k = 0; k < fluid.obstacles().size(); ++k)
            if (fluid.obstacles()[k].contains(particle.position)) {
                out << "particle " << i << " is inside obstacle " << k;
                return out.str();
            }
    }
    return std::string();
}

} // namespace

TEST(PlacedSceneFuzz, ScaledTurnedAndMovedScenesAreRefusedInOneLineOrRunRight)
{
    const int steps = environmentNumber("LUMEQ_PLACED_FUZZ_STEPS", 120);
    const std::vector<Seed> scenes = seeds(steps > 120);
    const double scales[] = { 1e-4, 1e-3, 1e-2, 0.05, 0.3, 1.0, 7.0, 100.0, 1e4, 1e5 };
    const Placement places[] = {
        { 1.0, 0.0, QVector3D() },
        { 1.0, 90.0, QVector3D() },
        { 1.0, 37.0, QVector3D(1e4f, -3e3f, 2e3f) },
        { 1.0, 0.0, QVector3D(1e7f, 0.0f, -1e7f) },
    };
    int ran = 0, refused = 0, speedChecked = 0;
    for (size_t n = 0; n < scenes.size(); ++n) {
        for (const double scale : scales) {
            for (const Placement& base : places) {
                const bool boxes = scenes[n].scene.value(QLatin1String("fluid")).toObject().contains(QLatin1String("boxes"));
                if (boxes && std::fmod(base.turn, 90.0) != 0.0)
                    continue;
                const Placement place{ scale, base.turn, base.move };
                const QByteArray text = QJsonDocument(placedScene(scenes[n].scene, place)).toJson(QJsonDocument::Compact);
                const std::string which = scenes[n].path.toStdString() + " at scale " + std::to_string(scale)
                    + ", turned " + std::to_string(base.turn) + ", moved " + std::to_string(base.move.x()) + ": "
                    + text.toStdString();
                ScenePreset preset;
                QString error;
                if (!SceneFile::parse(text, scenes[n].path, preset, error)) {
                    // Each scene as it comes must be read.
                    EXPECT_FALSE(scale == 1.0 && base.turn == 0.0 && base.move.isNull()) << which << "\n"
                                                                                       << error.toStdString();
                    EXPECT_FALSE(error.isEmpty() || error.contains(QLatin1Char('\n'))) << which << "\n" << error.toStdString();
                    ++refused;
                    continue;
                }
                const std::unique_ptr<Simulation> simulation = preset.createSimulation();
                SPH& fluid = simulation->fluid();
                const BoundingBox box = fluid.placedContainer().boundingBox();
                const FluidParameters& physics = preset.physics;
                // v <= 8 max(sqrt(2 g H), sqrt(k / rho0)), H the container's
                // height; blown-up runs went 18 to 65 times the fall's speed.
                // The bound holds where a step keeps a particle falling from
                // the top within 0.4 h: scaled up with the same step per h,
                // the default liquid falls across several neighbours a step
                // and splashes faster (up to 17 times the fall's speed), so
                // there only finite positions inside the walls are checked.
                const double fall = std::sqrt(2.0 * double(physics.gravity.length()) * double(box.max().y() - box.min().y()));
                const double sound = std::sqrt(double(physics.stiffness) / double(physics.restDensity));
                const bool resolved = double(fluid.maxTimeStep()) * fall <= 0.4 * double(physics.smoothingLength);
                const float limit = resolved ? float(8.0 * std::max(fall, sound)) : std::numeric_limits<float>::infinity();
                speedChecked += resolved;
                std::string wrong;
                for (int s = 1; s <= steps && wrong.empty(); ++s) {
                    fluid.step(fluid.maxTimeStep());
                    if (s % 10 == 0 || s == steps)
                        wrong = wrongRun(fluid, limit);
                    if (!wrong.empty())
                        wrong = "step " + std::to_string(s) + ": " + wrong;
                }
                EXPECT_EQ(wrong, std::string()) << which;
                ++ran;
            }
        }
    }
    std::printf("[ fuzz     ] %d placed scenes ran %d steps each (%d held to the speed bound), %d refused\n", ran,
                steps, speedChecked, refused);
    // Far more than the scenes as they come must run, or the test shows little.
    EXPECT_GT(ran, refused);
    EXPECT_GT(speedChecked, 0);
}
