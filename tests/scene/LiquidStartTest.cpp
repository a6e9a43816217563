#include "fluid/SPH.h"
#include "scene/Simulation.h"
#include "scene/SceneFile.h"
#include "scene/ScenePreset.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

// Where a scene file's liquid starts when it names boxes and obstacles
// stand in them: in the boxes and the container, never inside an obstacle.

namespace {

struct Box
{
    QVector3D min, max;

    bool holds(const QVector3D& p) const
    {
        for (int a = 0; a < 3; ++a)
            if (p[a] < min[a] || p[a] > max[a])
                return false;
        return true;
    }
};

// A built-in shape, scaled along its axes and moved, but not turned, so
// that its inside is a formula.
struct Obstacle
{
    const char* shape;
    QVector3D scale;
    QVector3D position;

    bool holds(const QVector3D& p) const
    {
        const QVector3D q = p - position;
        const QVector3D half = 0.5f * scale;
        const QString kind = QLatin1String(shape);
        if (kind == QLatin1String("sphere"))
            return std::pow(q.x() / half.x(), 2) + std::pow(q.y() / half.y(), 2) + std::pow(q.z() / half.z(), 2) < 1.0;
        if (kind == QLatin1String("cylinder"))
            return std::pow(q.x() / half.x(), 2) + std::pow(q.z() / half.z(), 2) < 1.0 && std::fabs(q.y()) < half.y();
        return std::fabs(q.x()) < half.x() && std::fabs(q.y()) < half.y() && std::fabs(q.z()) < half.z();
    }
};

QString list(const QVector3D& v)
{
    return QStringLiteral("[%1, %2, %3]").arg(double(v.x())).arg(double(v.y())).arg(double(v.z()));
}

} // namespace

TEST(LiquidStart, BoxesWithObstaclesInThemStartNoParticleInsideAnObstacle)
{
    const struct
    {
        const char* name;
        std::vector<Box> boxes;
        std::vector<Obstacle> obstacles;
        double volume;   // of the boxes less the obstacles, worked out by hand
    } cases[] = {
        // 0.8 x 0.5 x 0.8 = 0.32, less a ball of radius 0.2 wholly inside:
        // 4/3 pi 0.2^3 = 0.033510.
        { "one box, a ball in it",
          { { { -0.4f, -0.5f, -0.4f }, { 0.4f, 0.0f, 0.4f } } },
          { { "sphere", { 0.4f, 0.4f, 0.4f }, { 0.0f, -0.25f, 0.0f } } },
          0.32 - 0.033510 },
        // Boxes of 0.25 and 0.1875 overlapping in 0.0625: 0.375. The post
        // fills 0.2 x 0.5 x 0.2 = 0.02 of the first box; the drum, radius
        // 0.15, stands in the second alone for its height of 0.25:
        // pi 0.15^2 0.25 = 0.017671.
        { "two boxes, a post and a drum",
          { { { -0.5f, -0.5f, -0.5f }, { 0.0f, 0.0f, 0.5f } }, { { -0.25f, -0.5f, -0.5f }, { 0.5f, -0.25f, 0.5f } } },
          { { "cube", { 0.2f, 1.0f, 0.2f }, { -0.1f, 0.0f, 0.0f } },
            { "cylinder", { 0.3f, 0.4f, 0.3f }, { 0.25f, -0.3f, 0.0f } } },
          0.375 - 0.02 - 0.017671 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList boxes, obstacles;
        for (const Box& b : c.boxes)
            boxes << QStringLiteral("{ \"min\": %1, \"max\": %2 }").arg(list(b.min), list(b.max));
        for (const Obstacle& o : c.obstacles)
            obstacles << QStringLiteral("{ \"shape\": \"%1\", \"scale\": %2, \"position\": %3 }")
                             .arg(QLatin1String(o.shape), list(o.scale), list(o.position));
        const QString text = QStringLiteral("{ \"container\": { \"shape\": \"cube\" }, \"obstacles\": [ %1 ],"
                                            " \"fluid\": { \"particles\": 3000, \"boxes\": [ %2 ] } }")
                                 .arg(obstacles.join(QStringLiteral(", ")), boxes.join(QStringLiteral(", ")));
        ScenePreset preset;
        QString error;
        ASSERT_TRUE(SceneFile::parse(text.toUtf8(), QStringLiteral("start.json"), preset, error))
            << error.toStdString();
        // The volume defaults to that of the region, obstacles left out; the
        // lattice count is good to about a per cent.
        EXPECT_NEAR(preset.fluidVolume, c.volume, 0.015 * c.volume);

        const std::unique_ptr<Simulation> scene = preset.createSimulation();
        const ParticleStore& store = scene->fluid().particleStore();
        ASSERT_EQ(store.count(), 3000);
        int outsideBoxes = 0, insideObstacles = 0, firstInside = -1;
        for (int i = 0; i < store.count(); ++i) {
            const QVector3D& p = store[i].position;
            bool inBox = false;
            for (const Box& b : c.boxes)
                inBox = inBox || b.holds(p);
            outsideBoxes += !inBox;
            bool inObstacle = false;
            for (const Obstacle& o : c.obstacles)
                inObstacle = inObstacle || o.holds(p);
            if (inObstacle && insideObstacles++ == 0)
                firstInside = i;
        }
        EXPECT_EQ(outsideBoxes, 0);
        EXPECT_EQ(insideObstacles, 0) << "the first is particle " << firstInside;
    }
}
