#ifndef LUMEQ_PROGRESSBAR_H
#define LUMEQ_PROGRESSBAR_H

#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <functional>

// Progress of a long run on standard error: on a terminal a bar redrawn in
// place (carriage return) a few times a second, elsewhere (a log file, a
// pipe) a plain line every few seconds, as build tools do. Both give the
// rate and the time left.
class ProgressBar
{
public:
    // Nanoseconds on a monotonic clock; tests pass a fake one.
    using TimeSource = std::function<qint64()>;

    static constexpr double terminalInterval = 0.1; // seconds between redraws
    static constexpr double lineInterval = 5.0;     // seconds between plain lines

    ProgressBar(int total, bool terminal, std::FILE* out, TimeSource timeSource = TimeSource());

    // What the units are called ("steps" unless set).
    void setUnit(const QString& name) { unit = name; }

    // `done` of the total units are done; prints if a report is due.
    void update(int done);
    // Ends the bar's line on a terminal.
    void finish();

    // Seconds since the bar was made.
    double elapsedSeconds() const;

    // One report: `done` of `total` after `seconds`.
    static QString text(int done, int total, double seconds, bool terminal,
                        const QString& unit = QStringLiteral("steps"));
    // Minutes and seconds, or hours, minutes and seconds: "0:07", "1:02:03".
    static QString duration(double seconds);

private:
    qint64 now() const { return source ? source() : timer.nsecsElapsed(); }

    int total;
    bool terminal;
    std::FILE* out;
    TimeSource source;
    QElapsedTimer timer;
    qint64 start;
    qint64 lastReport;
    bool drawn = false;
    QString unit = QStringLiteral("steps");
};

#endif
