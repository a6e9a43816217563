#include "app/HeadlessRun.h"

#include "app/ProgressBar.h"
#include "export/FrameWriter.h"
#include "app/StepSchedule.h"
#include "export/RunExporter.h"
#include "fluid/SPH.h"
#include "scene/ScenePreset.h"
#include "scene/Simulation.h"
#include "surface/FluidSurface.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <omp.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void say(const QString& line)
{
    std::fprintf(stderr, "lumeq: %s\n", qPrintable(line));
}

} // namespace

HeadlessRun::HeadlessRun(const Settings& settings)
    : settings(settings)
{
}

int HeadlessRun::prepareFolder()
{
    const QString path = settings.out;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        // Create the missing folders one level at a time, remembering which
        // are ours to remove should the run fail before its first frame.
        QStringList missing;
        for (QFileInfo level(QDir::cleanPath(QFileInfo(path).absoluteFilePath())); !level.exists() && !level.isSymLink();
             level = QFileInfo(level.absolutePath()))
            missing.prepend(level.absoluteFilePath());
        for (const QString& folder : missing) {
            if (::mkdir(QFile::encodeName(folder).constData(), 0777) != 0) {
                const QString reason = QString::fromLocal8Bit(std::strerror(errno));
                say(QStringLiteral("cannot create the folder %1: %2").arg(folder, reason));
                removeCreatedFolders();
                return 1;
            }
            createdFolders << folder;
        }
        return 0;
    }
    if (!info.isDir()) {
        say(QStringLiteral("--out: %1 is not a folder.").arg(path));
        return 2;
    }

    QDir folder(path);
    const QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (entries.isEmpty())
        return 0;
    if (!settings.overwrite) {
        say(QStringLiteral("--out: %1 is not empty; add --overwrite to replace the frames of an earlier run in it.")
                .arg(path));
        return 2;
    }
    // Only a run's own names go, and never through a link: a link is
    // removed itself, so that no write follows it elsewhere.
    for (const QString& name : entries) {
        if (!RunExporter::isRunFile(name))
            continue;
        const QFileInfo entry(folder.filePath(name));
        if (entry.isDir() && !entry.isSymLink()) {
            say(QStringLiteral("cannot replace %1: it is a folder.").arg(entry.filePath()));
            return 1;
        }
        if (!folder.remove(name)) {
            say(QStringLiteral("cannot replace %1: it cannot be removed.").arg(entry.filePath()));
            return 1;
        }
    }
    return 0;
}

void HeadlessRun::removeCreatedFolders()
{
    while (!createdFolders.isEmpty())
        ::rmdir(QFile::encodeName(createdFolders.takeLast()).constData());
}

int HeadlessRun::run()
{
    const int prepared = prepareFolder();
    if (prepared != 0)
        return prepared;

    if (settings.threads > 0)
        omp_set_num_threads(settings.threads);

    // Every scene draws its starting positions from its own seed, so the
    // liquid starts where the window's does.
    const ScenePreset& preset = settings.preset;
    std::unique_ptr<Simulation> simulation;
    try {
        simulation = preset.createSimulation();
    } catch (const std::bad_alloc&) {
        say(QStringLiteral("not enough memory for %1 particles.").arg(preset.particleCount));
        removeCreatedFolders();
        return 1;
    }
    SPH* fluid = &simulation->fluid();
    FluidSurface& surface = simulation->surface();
    if (settings.maxParticles > 0)
        fluid->setMaxParticles(settings.maxParticles);
    if (settings.pourRate > 0.0f) {
        fluid->setPourRate(settings.pourRate);
        fluid->setPouring(true);
    }
    fluid->frame().rotate(settings.tilt, 0.0f, 0.0f, 1.0f);
    // The surface PLY and the .vdb frames are cut from the surface, which
    // is extracted before each frame is written.
    const bool surfaceWanted = settings.surface || settings.formats.vdb;
    StepSchedule::Plan plan;
    plan.steps = settings.steps;
    plan.seconds = settings.seconds;
    plan.every = settings.every;
    plan.fps = settings.fps;
    plan.fixedStep = settings.dt;
    StepSchedule schedule(plan);

    // Wide enough frame numbers that every name of this run sorts in order
    // (where the count is not known, six digits).
    const double frameCount = settings.fps > 0.0 && settings.steps == 0 ? std::ceil(settings.seconds * settings.fps)
                              : settings.steps > 0 && settings.fps <= 0.0 ? double(settings.steps / settings.every)
                                                                           : 0.0;
    const int lastFrame = int(std::min(frameCount, 1e9));
    const int digits = std::max(RunExporter::defaultDigits, int(QString::number(lastFrame).size()));
    auto run = std::make_unique<RunExporter>(settings.out, settings.formats, digits);
    RunExporter& exporter = *run;
    exporter.describeScene(preset.label, simulation->cameraWorldMatrix(), ScenePreset::cameraFieldOfView, *fluid,
                           surface.polygonizer());
    // The frames are written on a thread of their own while the next steps
    // run; the exporter is the writer's until it has finished.
    FrameWriter writer(std::move(run));
    auto writeFrame = [&](double time) {
        if (surfaceWanted)
            surface.update();
        std::unique_ptr<FrameSnapshot> frame = writer.snapshot();
        frame->capture(*fluid, surface.polygonizer(), time, settings.surface, settings.formats);
        return writer.queue(std::move(frame));
    };

    // A first frame that cannot be written leaves nothing behind.
    writeFrame(0.0);
    writer.waitUntilWritten();
    if (writer.hasFailed()) {
        writer.waitUntilFinished();
        say(writer.errorText());
        exporter.removeWrittenFiles();
        removeCreatedFolders();
        return 1;
    }
    ProgressBar progress(schedule.progressTotal(), isatty(STDERR_FILENO) == 1, stderr);
    if (!schedule.countsSteps())
        progress.setUnit(QStringLiteral("ms of liquid"));
    while (!schedule.finished()) {
        // The tap closes after its time of liquid, counted in steps, so
        // that the run is the same on every machine.
        if (settings.pourSeconds > 0.0f && schedule.time() >= double(settings.pourSeconds))
            fluid->setPouring(false);
        const float dt = schedule.nextStep(settings.dt > 0.0f ? settings.dt : fluid->nextStepLength());
        fluid->step(dt);
        const bool frameDue = schedule.advance(dt);
        const long long step = schedule.stepCount();
        if (!fluid->isFinite()) {
            writer.close();
            writer.waitUntilFinished();
            progress.finish();
            say(QStringLiteral("the liquid blew up at step %1 (a particle's position or velocity is no longer "
                               "finite): stopped; %2 complete frames are in %3.")
                    .arg(step)
                    .arg(writer.framesWritten())
                    .arg(settings.out));
            return 1;
        }
        // A failed write ends the run at the next frame; the writer lists
        // the frames that are complete, if it can.
        if (frameDue && !writeFrame(schedule.time()))
            break;
        progress.update(schedule.progressDone());
    }
    writer.close();
    writer.waitUntilFinished();
    progress.finish();
    if (writer.hasFailed()) {
        say(QStringLiteral("%1; %2 complete frames are in %3.")
                .arg(writer.errorText())
                .arg(writer.framesWritten())
                .arg(settings.out));
        return 1;
    }
    if (!writer.isListed()) {
        say(writer.errorText());
        return 1;
    }
    const double seconds = progress.elapsedSeconds();
    say(QStringLiteral("%1 steps of %2 particles in %3 s (%4 steps/s); %5 frames in %6")
            .arg(schedule.stepCount())
            .arg(fluid->particleStore().count() == preset.particleCount
                     ? QString::number(preset.particleCount)
                     : QStringLiteral("%1 to %2").arg(preset.particleCount).arg(fluid->particleStore().count()))
            .arg(seconds, 0, 'f', 1)
            .arg(double(schedule.stepCount()) / seconds, 0, 'f', 1)
            .arg(writer.framesWritten())
            .arg(settings.out));
    return 0;
}
