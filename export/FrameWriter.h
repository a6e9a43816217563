#ifndef LUMEQ_FRAMEWRITER_H
#define LUMEQ_FRAMEWRITER_H

#include "export/FrameSnapshot.h"

#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

class QThread;
class RunExporter;

// Writes a run's frames on a thread of its own, so that the liquid steps on
// while they are written. The stepping thread copies each frame into a
// FrameSnapshot and queues it; the writer takes the frames in order and
// writes them through the run's RunExporter, the same bytes as writing
// them at once would give.
//
// No frame is dropped to keep up: the queue holds at most `byteBound`
// bytes of snapshots (and always one frame, however large), and queueing
// a frame that does not fit waits until the writer has made room. A write
// that fails ends the writing: the frames queued after it are dropped, and
// the complete frames before it stay and are listed.
class FrameWriter
{
public:
    // What the queue may hold unless told otherwise: 256 MiB, some twenty
    // frames of 25,000 particles with their .vdb copies, hundreds without.
    static constexpr std::size_t defaultByteBound = std::size_t(256) << 20;

    // Takes over `run`, whose scene is described already, and starts the
    // thread. The thread's OpenMP regions take as many threads as the
    // caller's would.
    explicit FrameWriter(std::unique_ptr<RunExporter> run, std::size_t byteBound = defaultByteBound);
    // As abandon(), and waits for the thread.
    ~FrameWriter();

    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // A snapshot to fill: one the writer is done with, or a new one.
    std::unique_ptr<FrameSnapshot> snapshot();
    // Queues a filled snapshot; waits while it does not fit. Returns false
    // and drops the frame once the writing has failed or been closed.
    bool queue(std::unique_ptr<FrameSnapshot> frame);

    // Waits until every queued frame is written, or the writing failed.
    void waitUntilWritten();
    // No more frames: the writer writes those queued, then the run's
    // collection, and ends.
    void close();
    // As close(), but the frames not yet begun are dropped; the one being
    // written is completed.
    void abandon();
    bool isFinished() const;
    void waitUntilFinished();

    // Frames written complete, and those queued (the one being written
    // among them) with their bytes.
    int framesWritten() const;
    int framesQueued() const;
    std::size_t bytesQueued() const;
    std::size_t byteBound() const { return bound; }
    // Whether a frame's write failed; once finished, whether the run's
    // collection was written; why either failed.
    bool hasFailed() const;
    bool isListed() const;
    QString errorText() const;
    const QString& folder() const { return directory; }

private:
    void writeAll();
    // Keeps a written snapshot for reuse; called with the lock held.
    void recycle(std::unique_ptr<FrameSnapshot> frame);

    std::unique_ptr<RunExporter> run;
    const QString directory;
    const std::size_t bound;
    int ompThreads;

    mutable QMutex lock;
    // Frames arrived, or closed: for the writer. Room made, a frame
    // written or the writer finished: for the stepping thread.
    QWaitCondition arrived;
    QWaitCondition progressed;
    std::deque<std::unique_ptr<FrameSnapshot>> pending;
    std::vector<std::unique_ptr<FrameSnapshot>> spare;
    // Queued and being written.
    int queuedFrames = 0;
    std::size_t queuedBytes = 0;
    int written = 0;
    bool closing = false;
    bool failed = false;
    bool listed = false;
    bool finished = false;
    QString error;

    QThread* thread = nullptr;
};

#endif
