/*
 * Decides when a progress report is due, formats it and writes it to the given stream. update()
 * compares the clock with the last report and passes the figures to the static text(), which uses
 * no state of the bar; finish() closes the line that a terminal bar leaves open.
 */
#include "app/ProgressBar.h"

#include <cmath>

ProgressBar::ProgressBar(int total, bool terminal, std::FILE* out, TimeSource timeSource)
    : total(total)
    , terminal(terminal)
    , out(out)
    , source(std::move(timeSource))
{
    timer.start();
    start = now();
    // Counting from the start means the first plain line comes no sooner than 5 seconds in.
    lastReport = start;
}

double ProgressBar::elapsedSeconds() const
{
    return double(now() - start) * 1e-9;
}

void ProgressBar::update(int done)
{
    const qint64 reading = now();
    const double interval = terminal ? terminalInterval : lineInterval;
    // The bar shows at once and at the end; plain lines only when due.
    const bool due = double(reading - lastReport) * 1e-9 >= interval || (terminal && (!drawn || done == total));
    if (!due)
        return;
    lastReport = reading;
    const QString report = text(done, total, double(reading - start) * 1e-9, terminal, unit);
    if (terminal)
        // Back to the line's start; clear what a longer report left.
        std::fprintf(out, "\r%s\033[K", qPrintable(report));
    else
        std::fprintf(out, "%s\n", qPrintable(report));
    std::fflush(out);
    drawn = true;
}

void ProgressBar::finish()
{
    if (terminal && drawn) {
        std::fputc('\n', out);
        std::fflush(out);
    }
    // A second finish() then prints no further newline, and a later update() draws at once.
    drawn = false;
}

QString ProgressBar::duration(double seconds)
{
    // Rounding comes before the split, so 59.6 seconds becomes 60 and reads "1:00", not "0:60".
    const long long s = std::llround(seconds);
    const QLatin1Char zero('0');
    if (s < 3600)
        return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, zero);
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, zero).arg(s % 60, 2, 10, zero);
}

// For 50 of 200 after 10 seconds the rate is 5.00 per second, and the 150 remaining take 30 more,
// shown as "0:30". With nothing done or no time passed there is no rate and the time left is
// dashes. A total of 0 counts as complete.
QString ProgressBar::text(int done, int total, double seconds, bool terminal, const QString& unit)
{
    const double fraction = total > 0 ? double(done) / double(total) : 1.0;
    // Rounded down, so 199 of 200 shows 99% and 100% appears only at the end.
    const int percent = int(std::floor(fraction * 100.0));
    const double rate = seconds > 0.0 ? double(done) / seconds : 0.0;
    const QString left = rate > 0.0 ? duration(double(total - done) / rate) : QStringLiteral("-:--");
    const QString figures = QStringLiteral("%1/%2 %3, %4 %3/s, %5 left")
                                .arg(done)
                                .arg(total)
                                .arg(unit)
                                .arg(rate, 0, 'f', rate < 10.0 ? 2 : 1)
                                .arg(left);
    if (!terminal)
        return QStringLiteral("%1% %2").arg(percent).arg(figures);
    const int width = 30;
    // A quarter done fills 7 of the 30 cells, from 7.5.
    const int filled = int(std::floor(fraction * width));
    const QString bar = QString(filled, QLatin1Char('#')) + QString(width - filled, QLatin1Char('.'));
    return QStringLiteral("[%1] %2% %3").arg(bar).arg(percent, 3).arg(figures);
}
