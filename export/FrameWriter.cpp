/*
 * Hands filled snapshots from the stepping thread to one writer thread through a queue bounded in
 * bytes. A frame goes from snapshot() to queue(), through the pending list to writeAll(), and by
 * recycle() back to the spares that snapshot() draws on. One mutex guards the lists, counters and
 * flags; the writer lets go of it while it waits and while the exporter works. Once closing is
 * set, the writer drains what is pending, has the exporter finish the run and sets finished last.
 */
#include "export/FrameWriter.h"

#include "export/RunExporter.h"

#include <QMutexLocker>
#include <QThread>

#include <omp.h>

namespace {

// Snapshots kept for reuse: enough that a steady recording allocates none,
// few enough that a queue once full does not stay in memory.
const std::size_t spareSnapshots = 2;

} // namespace

FrameWriter::FrameWriter(std::unique_ptr<RunExporter> exporter, std::size_t byteBound)
    : run(std::move(exporter))
    , directory(run->folder())
    , bound(byteBound)
    , ompThreads(omp_get_max_threads())
{
    // Started last, since writeAll() uses the members at once from the other thread. The OpenMP
    // thread count was read above on the caller's thread because that setting belongs to each
    // thread; writeAll() applies it to its own.
    thread = QThread::create([this] { writeAll(); });
    thread->start();
}

FrameWriter::~FrameWriter()
{
    // The thread works on this object's members, so it has to end before they are destroyed.
    abandon();
    thread->wait();
    delete thread;
}

std::unique_ptr<FrameSnapshot> FrameWriter::snapshot()
{
    QMutexLocker locked(&lock);
    if (spare.empty())
        return std::make_unique<FrameSnapshot>();
    std::unique_ptr<FrameSnapshot> frame = std::move(spare.back());
    spare.pop_back();
    return frame;
}

bool FrameWriter::queue(std::unique_ptr<FrameSnapshot> frame)
{
    const std::size_t bytes = frame->byteSize();
    QMutexLocker locked(&lock);
    // With nothing queued any frame goes in, or one larger than the bound would wait forever. With
    // a bound of 100, 60 queued and a frame of 50, the sum of 110 makes it wait.
    while (!failed && !closing && queuedFrames > 0 && queuedBytes + bytes > bound)
        progressed.wait(&lock);
    if (failed || closing) {
        recycle(std::move(frame));
        return false;
    }
    pending.push_back(std::move(frame));
    ++queuedFrames;
    queuedBytes += bytes;
    arrived.wakeAll();
    return true;
}

void FrameWriter::writeAll()
{
    omp_set_num_threads(ompThreads);
    QMutexLocker locked(&lock);
    for (;;) {
        while (pending.empty() && !closing)
            arrived.wait(&lock);
        if (pending.empty())
            break;
        std::unique_ptr<FrameSnapshot> frame = std::move(pending.front());
        pending.pop_front();
        // Measured before the write, which gets the frame as mutable, so that the amount
        // subtracted is the one queue() added.
        const std::size_t bytes = frame->byteSize();

        locked.unlock();
        const bool ok = run->writeFrame(*frame);
        locked.relock();

        // Only now does the frame stop counting, so waitUntilWritten() covers the one in writing
        // too.
        --queuedFrames;
        queuedBytes -= bytes;
        recycle(std::move(frame));
        if (!ok) {
            failed = true;
            error = run->errorText();
            while (!pending.empty()) {
                recycle(std::move(pending.front()));
                pending.pop_front();
            }
            queuedFrames = 0;
            queuedBytes = 0;
            progressed.wakeAll();
            break;
        }
        ++written;
        progressed.wakeAll();
    }
    closing = true;
    locked.unlock();

    // The collection lists every complete frame, also after a failed one.
    const bool collected = run->finish();

    locked.relock();
    listed = collected;
    // A failed frame's message is kept rather than replaced by the collection's.
    if (!listed && !failed)
        error = run->errorText();
    finished = true;
    progressed.wakeAll();
}

void FrameWriter::recycle(std::unique_ptr<FrameSnapshot> frame)
{
    if (spare.size() < spareSnapshots)
        spare.push_back(std::move(frame));
}

void FrameWriter::waitUntilWritten()
{
    QMutexLocker locked(&lock);
    while (queuedFrames > 0 && !failed)
        progressed.wait(&lock);
}

void FrameWriter::close()
{
    QMutexLocker locked(&lock);
    closing = true;
    arrived.wakeAll();
    progressed.wakeAll();
}

void FrameWriter::abandon()
{
    QMutexLocker locked(&lock);
    while (!pending.empty()) {
        // The frame in writing has left the pending list already; its share stays in the counters
        // until writeAll() takes it off.
        queuedBytes -= pending.front()->byteSize();
        --queuedFrames;
        recycle(std::move(pending.front()));
        pending.pop_front();
    }
    closing = true;
    arrived.wakeAll();
    progressed.wakeAll();
}

bool FrameWriter::isFinished() const
{
    QMutexLocker locked(&lock);
    return finished;
}

void FrameWriter::waitUntilFinished()
{
    QMutexLocker locked(&lock);
    while (!finished)
        progressed.wait(&lock);
}

int FrameWriter::framesWritten() const
{
    QMutexLocker locked(&lock);
    return written;
}

int FrameWriter::framesQueued() const
{
    QMutexLocker locked(&lock);
    return queuedFrames;
}

std::size_t FrameWriter::bytesQueued() const
{
    QMutexLocker locked(&lock);
    return queuedBytes;
}

bool FrameWriter::hasFailed() const
{
    QMutexLocker locked(&lock);
    return failed;
}

bool FrameWriter::isListed() const
{
    QMutexLocker locked(&lock);
    return listed;
}

QString FrameWriter::errorText() const
{
    QMutexLocker locked(&lock);
    return error;
}
