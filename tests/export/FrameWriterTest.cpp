#include "export/FrameWriter.h"
#include "export/RunExporter.h"
#include "export/VtpWriter.h"
#include "fluid/SPH.h"
#include "scene/ScenePreset.h"
#include "scene/Simulation.h"
#include "surface/FluidSurface.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

// The frame writer's queue and its end, on a small liquid.

namespace {

ExportFormats vtpOnly()
{
    ExportFormats formats;
    formats.ply = false;
    return formats;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString vtpPath(const QString& folder, int frame)
{
    return QStringLiteral("%1/frame_%2.vtp").arg(folder).arg(frame, 6, 10, QLatin1Char('0'));
}

// Copies the liquid as it is now and queues it.
bool queueFrame(FrameWriter& writer, Simulation& scene, double time)
{
    std::unique_ptr<FrameSnapshot> frame = writer.snapshot();
    frame->capture(scene.fluid(), scene.surface().polygonizer(), time, false, vtpOnly());
    return writer.queue(std::move(frame));
}

} // namespace

// A bound smaller than one frame: each frame waits until the one before is
// written, none is dropped, and each file holds the particles of its own
// step, byte for byte as writing them at once gives.
TEST(FrameWriter, AtTheBoundQueueingWaitsAndEveryFrameIsWrittenAsItWas)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::unique_ptr<Simulation> scene = ScenePreset::cube().createSimulation();
    SPH& fluid = scene->fluid();
    const int frames = 6;
    std::vector<QByteArray> expected;
    {
        FrameWriter writer(std::make_unique<RunExporter>(folder.path(), vtpOnly()), 1);
        VtpWriter direct;
        // The copies first, a step apart, then queued back to back.
        std::vector<std::unique_ptr<FrameSnapshot>> copies;
        for (int k = 0; k < frames; ++k) {
            direct.encode(fluid.particleStore(), fluid.worldMatrix(), fluid.restDensity());
            expected.emplace_back(direct.bytes().data(), int(direct.bytes().size()));
            copies.push_back(std::make_unique<FrameSnapshot>());
            copies.back()->capture(fluid, scene->surface().polygonizer(), 0.01 * k, false, vtpOnly());
            fluid.step(fluid.maxTimeStep());
        }
        for (int k = 0; k < frames; ++k) {
            ASSERT_TRUE(writer.queue(std::move(copies[size_t(k)]))) << "frame " << k;
            // Never more than the frame just queued: the one before it had
            // to be written for it to fit.
            EXPECT_EQ(writer.framesQueued() + writer.framesWritten(), k + 1) << "frame " << k;
            EXPECT_LE(writer.framesQueued(), 1) << "frame " << k;
        }
        writer.close();
        writer.waitUntilFinished();
        EXPECT_FALSE(writer.hasFailed()) << writer.errorText().toStdString();
        EXPECT_TRUE(writer.isListed());
        EXPECT_EQ(writer.framesWritten(), frames);
    }
    for (int k = 0; k < frames; ++k) {
        const QByteArray written = readFile(vtpPath(folder.path(), k));
        EXPECT_FALSE(written.isEmpty()) << "frame " << k;
        EXPECT_TRUE(written == expected[size_t(k)]) << "frame " << k;
    }
    // The steps moved the liquid: the frames differ.
    EXPECT_NE(expected.front(), expected.back());
    EXPECT_TRUE(readFile(folder.path() + QStringLiteral("/frames.pvd")).contains("frame_000005.vtp"));
}

// A folder that vanishes mid-run: the write fails, the frames queued
// after it are refused, and the complete frames before it are counted.
TEST(FrameWriter, AFailedWriteEndsTheWritingAndRefusesLaterFrames)
{
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    const QString folder = parent.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(folder));
    std::unique_ptr<Simulation> scene = ScenePreset::cube().createSimulation();
    FrameWriter writer(std::make_unique<RunExporter>(folder, vtpOnly()));
    ASSERT_TRUE(queueFrame(writer, *scene, 0.0));
    ASSERT_TRUE(queueFrame(writer, *scene, 0.01));
    writer.waitUntilWritten();
    ASSERT_EQ(writer.framesWritten(), 2);
    ASSERT_FALSE(writer.hasFailed());

    ASSERT_TRUE(QDir(folder).removeRecursively());
    queueFrame(writer, *scene, 0.02);
    writer.waitUntilWritten();
    EXPECT_TRUE(writer.hasFailed());
    EXPECT_TRUE(writer.errorText().contains(QStringLiteral("frame_000002.vtp"))) << writer.errorText().toStdString();
    EXPECT_FALSE(queueFrame(writer, *scene, 0.03));
    writer.waitUntilFinished();
    EXPECT_EQ(writer.framesWritten(), 2);
    EXPECT_EQ(writer.framesQueued(), 0);
    EXPECT_EQ(writer.bytesQueued(), 0u);
}
