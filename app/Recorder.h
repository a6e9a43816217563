#ifndef LUMEQ_RECORDER_H
#define LUMEQ_RECORDER_H

#include "export/ExportFormats.h"

#include <QDateTime>
#include <QString>

#include <memory>

class RunExporter;
class Scene;

// Recording in the window (E): every frame that steps the liquid is written
// into a new folder under the user's documents folder, named after the
// scene and the time recording started. A write that fails stops the
// recording and leaves a line saying why.
class Recorder
{
public:
    Recorder();
    ~Recorder();

    // Starts recording `scene` into a new folder. If the folder cannot be
    // made, says why (failure()) and does not record.
    void start(Scene& scene);
    void stop();
    bool isRecording() const { return run != nullptr; }

    // After a frame's steps (and surface): writes the frame, `seconds` of
    // liquid after the last one, with the surface PLY if the scene shows
    // it. The .vdb frames need the surface in either look: in the particle
    // look it is extracted here.
    void recordFrame(Scene& scene, double seconds);

    // The files the next recording writes per frame.
    void setFormats(const ExportFormats& chosen) { formats = chosen; }

    // The folder of the present or last recording.
    const QString& folder() const { return directory; }
    int frameCount() const;
    // Why the last recording stopped or could not start; empty if it did
    // not fail.
    const QString& failure() const { return failureText; }
    // What the readout shows: recording, its frames and folder, or the
    // last failure; empty otherwise.
    QString statusText() const;

    // The new folder's name: the scene's label and the start time, in
    // characters that every file system takes.
    static QString folderName(const QString& sceneLabel, const QDateTime& start);

private:
    void fail(const QString& why);

    ExportFormats formats;
    std::unique_ptr<RunExporter> run;
    QString directory;
    double time = 0.0;
    int lastFrameCount = 0;
    QString failureText;
};

#endif
