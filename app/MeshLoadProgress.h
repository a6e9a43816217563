#ifndef LUMEQ_MESHLOADPROGRESS_H
#define LUMEQ_MESHLOADPROGRESS_H

#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <functional>

// How far the read of a large mesh has come, on standard error, for reads
// that take longer than a second (a mesh of a million triangles takes
// several): on a terminal one line redrawn in place, elsewhere a line every
// few seconds; and, once such a read ends, how long it took. Quick reads
// print nothing.
class MeshLoadProgress
{
public:
    // Nanoseconds on a monotonic clock; tests pass a fake one.
    using TimeSource = std::function<qint64()>;

    static constexpr double quietSeconds = 1.0;
    static constexpr double terminalInterval = 0.2;
    static constexpr double lineInterval = 3.0;

    MeshLoadProgress(std::FILE* out, bool terminal, TimeSource timeSource = TimeSource());

    // What MeshReader tells: `done` of the read of `path`, 0 at its start
    // and 1 at its end.
    void report(const QString& path, double done);

private:
    qint64 now() const { return source ? source() : timer.nsecsElapsed(); }
    double secondsSince(qint64 start) const { return double(now() - start) * 1e-9; }

    std::FILE* out;
    bool terminal;
    TimeSource source;
    QElapsedTimer timer;
    qint64 started = 0;
    qint64 lastShown = 0;
    bool shown = false;
};

#endif
