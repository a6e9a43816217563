/*
 * Records the liquid frame by frame: start() makes a folder and a writer, recordFrame() hands each
 * frame's copy to the writer's queue, and stop() closes the writer without waiting for it. The
 * recording flag and the writer pointer together hold the state: both set while frames are taken,
 * the writer alone while it finishes, neither when idle. A recording ends in conclude(), which
 * keeps the result and frees the writer, so after stop() poll() must go on being called for the
 * end to be noticed.
 */
#include "app/Recorder.h"

#include "export/FrameWriter.h"
#include "export/RunExporter.h"
#include "fluid/SPH.h"
#include "render/Scene.h"
#include "scene/Simulation.h"
#include "surface/FluidSurface.h"

#include <QDir>
#include <QStandardPaths>

#include <cstdio>

Recorder::Recorder() = default;

Recorder::~Recorder()
{
    stop();
    // stop() may have concluded already and left no writer, while a recording stopped earlier may
    // still have one at work.
    if (writer) {
        writer->close();
        writer->waitUntilFinished();
        conclude();
    }
}

QString Recorder::folderName(const QString& sceneLabel, const QDateTime& start)
{
    QString name = sceneLabel + start.toString(QStringLiteral(" yyyy-MM-dd HH-mm-ss"));
    // Letters outside ASCII are replaced too: "Öl: 2" becomes "-l- 2".
    for (QChar& c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char(' ') && c != QLatin1Char('-'))
            c = QLatin1Char('-');
    return name;
}

void Recorder::start(Scene& scene)
{
    stop();
    // One writer at a time: the last recording's frames go first.
    if (writer) {
        writer->waitUntilFinished();
        conclude();
    }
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
    // Tries "name", "name (2)", "name (3)" and so on. The name holds no percent sign, since
    // folderName() replaces it, so the second arg() can only fill %2.
    for (int n = 2; base.exists(chosen); ++n)
        chosen = QStringLiteral("%1 (%2)").arg(name).arg(n);
    if (!base.mkdir(chosen)) {
        fail(QStringLiteral("cannot record: cannot create the folder %1").arg(base.filePath(chosen)));
        return;
    }
    // Set only once the folder exists, so a failed start leaves folder() at the previous
    // recording's.
    directory = base.filePath(chosen);
    auto run = std::make_unique<RunExporter>(directory, formats);
    // Has to come before the move below, which leaves run null.
    run->describeScene(scene.preset().label, scene.camera()->worldMatrix(), scene.camera()->fieldOfView(),
                       *scene.fluid(), scene.simulation().surface().polygonizer());
    writer = std::make_unique<FrameWriter>(std::move(run));
    recording = true;
    time = 0.0;
    taken = 0;
    lastFrameCount = 0;
    std::fprintf(stderr, "lumeq: recording into %s\n", qPrintable(QDir::toNativeSeparators(directory)));
}

void Recorder::stop()
{
    if (!recording)
        return;
    recording = false;
    writer->close();
    poll();
}

bool Recorder::isFinishing() const
{
    return !recording && writer && !writer->isFinished();
}

void Recorder::recordFrame(Scene& scene, double seconds)
{
    if (!recording)
        return;
    // Added before the capture, so the first frame carries its own duration as its time, not 0.
    time += seconds;
    FluidSurface& surface = scene.simulation().surface();
    const bool showsSurface = scene.fluidNode()->drawMode() == 1;
    if (formats.vdb && !showsSurface)
        surface.update();
    std::unique_ptr<FrameSnapshot> frame = writer->snapshot();
    frame->capture(*scene.fluid(), surface.polygonizer(), time, showsSurface, formats);
    // A frame the queue refuses is not counted; poll() then ends the recording if the writer has
    // failed.
    if (writer->queue(std::move(frame)))
        ++taken;
    else
        poll();
}

void Recorder::poll()
{
    if (!writer)
        return;
    // With the flag cleared and the writer waited for, the test below can conclude within this
    // same call.
    if (recording && writer->hasFailed()) {
        // The writer lists the complete frames, then ends.
        recording = false;
        writer->waitUntilFinished();
    }
    if (!recording && writer->isFinished())
        conclude();
}

void Recorder::waitForWriter()
{
    if (!writer)
        return;
    // While recording, the writer is still open for more frames, so only the queue is waited for,
    // not the writer's end.
    if (recording)
        writer->waitUntilWritten();
    else
        writer->waitUntilFinished();
    poll();
}

void Recorder::abandonWriting()
{
    if (!writer)
        return;
    recording = false;
    writer->abandon();
    writer->waitUntilFinished();
    conclude();
}

// Needs a writer, and recording already false. The count and the error text are taken before the
// reset destroys their source.
void Recorder::conclude()
{
    lastFrameCount = writer->framesWritten();
    const bool failed = writer->hasFailed() || !writer->isListed();
    const QString why = writer->errorText();
    writer.reset();
    if (failed) {
        fail(QStringLiteral("recording stopped after %1 frames: %2").arg(lastFrameCount).arg(why));
        return;
    }
    std::fprintf(stderr, "lumeq: recorded %d frames into %s\n", lastFrameCount,
                 qPrintable(QDir::toNativeSeparators(directory)));
}

// The count can drop at stop(): with 120 frames taken and 112 written it falls to 112, then climbs
// as the writer catches up.
int Recorder::frameCount() const
{
    return recording ? taken : writer ? writer->framesWritten() : lastFrameCount;
}

int Recorder::framesWritten() const
{
    return writer ? writer->framesWritten() : lastFrameCount;
}

int Recorder::framesQueued() const
{
    return writer ? writer->framesQueued() : 0;
}

void Recorder::fail(const QString& why)
{
    failureText = why;
    std::fprintf(stderr, "lumeq: %s\n", qPrintable(why));
}

QString Recorder::statusText() const
{
    const QString folderLine = QDir::toNativeSeparators(directory);
    if (recording) {
        QString text = QStringLiteral("recording: %1 frames\n%2").arg(taken).arg(folderLine);
        const int queued = writer->framesQueued();
        if (queued > 0)
            text += QStringLiteral("\nwriting %1 frames behind (%2 of %3 MB queued)")
                        .arg(queued)
                        .arg(double(writer->bytesQueued()) / 1048576.0, 0, 'f', 1)
                        .arg(double(writer->byteBound()) / 1048576.0, 0, 'f', 0);
        return text;
    }
    // The total is written plus queued, so it needs no count kept from the recording.
    if (writer)
        return QStringLiteral("finishing the recording: %1 of %2 frames written\n%3")
            .arg(writer->framesWritten())
            .arg(writer->framesWritten() + writer->framesQueued())
            .arg(folderLine);
    return failureText;
}
