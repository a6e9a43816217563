/*
 * Turns a reader's reports into sparse output: a report of 0 restarts the clock, those between
 * print once the quiet time has passed and the interval since the last line is over, and 1 prints
 * the total time.
 */
#include "app/MeshLoadProgress.h"

#include <QFileInfo>

MeshLoadProgress::MeshLoadProgress(std::FILE* out, bool terminal, TimeSource timeSource)
    : out(out)
    , terminal(terminal)
    , source(std::move(timeSource))
{
    timer.start();
}

void MeshLoadProgress::report(const QString& path, double done)
{
    const QString name = QFileInfo(path).fileName();
    if (done <= 0.0) {
        started = now();
        shown = false;
        return;
    }
    const double seconds = secondsSince(started);
    if (done >= 1.0) {
        // A read that showed nothing so far also ends silently, however long it took.
        if (shown)
            std::fprintf(out, "%slumeq: read %s in %.1f s\n", terminal ? "\r\033[K" : "", qPrintable(name), seconds);
        shown = false;
        return;
    }
    if (seconds < quietSeconds)
        return;
    if (shown && secondsSince(lastShown) < (terminal ? terminalInterval : lineInterval))
        return;
    std::fprintf(out, terminal ? "\r\033[Klumeq: reading %s: %d %%" : "lumeq: reading %s: %d %%\n", qPrintable(name),
                 int(done * 100.0));
    std::fflush(out);
    lastShown = now();
    shown = true;
}
