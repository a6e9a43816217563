#include "app/Recorder.h"

#include "export/RunExporter.h"
#include "fluid/SPH.h"
#include "render/Scene.h"
#include "scene/Simulation.h"
#include "surface/FluidSurface.h"

#include <QDir>
#include <QStandardPaths>

#include <cstdio>

Recorder::Recorder() = default;

Recorder::~Recorder() = default;

QString Recorder::folderName(const QString& sceneLabel, const QDateTime& start)
{
    QString name = sceneLabel + start.toString(QStringLiteral(" yyyy-MM-dd HH-mm-ss"));
    for (QChar& c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char(' ') && c != QLatin1Char('-'))
            c = QLatin1Char('-');
    return name;
}

void Recorder::start(Scene& scene)
{
    stop();
    failureText.clear();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty() || !QDir().mkpath(documents)) {
        fail(QStringLiteral("cannot record: no documents folder to record into (%1)").arg(documents));
        return;
    }
    // A second recording within the same second gets a number.
    const QString name = folderName(scene.preset().label, QDateTime::currentDateTime());
    QDir base(documents);
    QString chosen = name;
    for (int n = 2; base.exists(chosen); ++n)
        chosen = QStringLiteral("%1 (%2)").arg(name).arg(n);
    if (!base.mkdir(chosen)) {
        fail(QStringLiteral("cannot record: cannot create the folder %1").arg(base.filePath(chosen)));
        return;
    }
    directory = base.filePath(chosen);
    run = std::make_unique<RunExporter>(directory, formats);
    run->describeScene(scene.preset().label, scene.camera()->worldMatrix(), scene.camera()->fieldOfView(),
                       *scene.fluid(), scene.simulation().surface().polygonizer());
    time = 0.0;
    lastFrameCount = 0;
    std::fprintf(stderr, "lumeq: recording into %s\n", qPrintable(QDir::toNativeSeparators(directory)));
}

void Recorder::stop()
{
    if (!run)
        return;
    lastFrameCount = run->frameCount();
    const bool listed = run->finish();
    const QString why = run->errorText();
    run.reset();
    if (!listed) {
        fail(QStringLiteral("recording stopped after %1 frames: %2").arg(lastFrameCount).arg(why));
        return;
    }
    std::fprintf(stderr, "lumeq: recorded %d frames into %s\n", lastFrameCount,
                 qPrintable(QDir::toNativeSeparators(directory)));
}

void Recorder::recordFrame(Scene& scene, double seconds)
{
    if (!run)
        return;
    time += seconds;
    FluidSurface& surface = scene.simulation().surface();
    const bool showsSurface = scene.fluidNode()->drawMode() == 1;
    if (formats.vdb && !showsSurface)
        surface.update();
    if (!run->writeFrame(*scene.fluid(), surface.polygonizer(), time, showsSurface)) {
        const QString why = run->errorText();
        // The collection lists the frames that are complete, if it can.
        run->finish();
        lastFrameCount = run->frameCount();
        run.reset();
        fail(QStringLiteral("recording stopped after %1 frames: %2").arg(lastFrameCount).arg(why));
    }
}

int Recorder::frameCount() const
{
    return run ? run->frameCount() : lastFrameCount;
}

void Recorder::fail(const QString& why)
{
    failureText = why;
    std::fprintf(stderr, "lumeq: %s\n", qPrintable(why));
}

QString Recorder::statusText() const
{
    if (run)
        return QStringLiteral("recording: %1 frames\n%2").arg(run->frameCount()).arg(QDir::toNativeSeparators(directory));
    return failureText;
}
