#ifndef LUMEQ_RECORDER_H
#define LUMEQ_RECORDER_H

#include "export/ExportFormats.h"

#include <QDateTime>
#include <QString>

#include <memory>

class FrameWriter;
class Scene;

// Recording in the window (E): every frame that steps the liquid is written
// into a new folder under the user's documents folder, named after the
// scene and the time recording started. The window copies each frame and
// draws on; a FrameWriter writes the copies on its own thread. When the
// writer falls behind by its whole queue, recording a frame waits for it.
// Stopping lets the writer finish the frames queued. A write that fails
// stops the recording and leaves a line saying why; the complete frames
// before it stay.
class Recorder
{
public:
    Recorder();
    // Waits for the frames queued to be written.
    ~Recorder();

    // Starts recording `scene` into a new folder, once the last recording
    // has finished writing. If the folder cannot be made, says why
    // (failure()) and does not record.
    void start(Scene& scene);
    // Stops taking frames; those queued are still written (isFinishing()).
    void stop();
    bool isRecording() const { return recording; }
    // Stopped, and the writer still has frames to write.
    bool isFinishing() const;

    // After a frame's steps (and surface): queues the frame, `seconds` of
    // liquid after the last one, with the surface PLY if the scene shows
    // it. The .vdb frames need the surface in either look: in the particle
    // look it is extracted here.
    void recordFrame(Scene& scene, double seconds);
    // Once a frame: notices a failed write and a writer that has finished.
    void poll();
    // Waits until the frames queued so far are written (or the writing
    // failed), then polls.
    void waitForWriter();
    // Drops the frames queued and not yet begun; the one being written is
    // completed and listed with those before it.
    void abandonWriting();

    // The files the next recording writes per frame.
    void setFormats(const ExportFormats& chosen) { formats = chosen; }

    // The folder of the present or last recording.
    const QString& folder() const { return directory; }
    // The frames taken while recording; once the writer has finished, the
    // frames written complete.
    int frameCount() const;
    // The frames written complete so far, and those queued.
    int framesWritten() const;
    int framesQueued() const;
    // Why the last recording stopped or could not start; empty if it did
    // not fail.
    const QString& failure() const { return failureText; }
    // What the readout shows: recording, its frames, how far the writer is
    // behind and the folder; the writing of a stopped recording; or the
    // last failure; empty otherwise.
    QString statusText() const;

    // The new folder's name: the scene's label and the start time, in
    // characters that every file system takes.
    static QString folderName(const QString& sceneLabel, const QDateTime& start);

private:
    // Ends a writer that has finished or failed: says how it ended.
    void conclude();
    void fail(const QString& why);

    ExportFormats formats;
    std::unique_ptr<FrameWriter> writer;
    bool recording = false;
    QString directory;
    double time = 0.0;
    int taken = 0;
    int lastFrameCount = 0;
    QString failureText;
};

#endif
