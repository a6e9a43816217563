/*
 * Drives the progress report with a clock the test sets by hand, so no real time has to pass.
 * Reports go to a temporary file, which is then read back and compared byte for byte. The flag
 * given to the constructor chooses between separate lines and one line redrawn in place.
 */
#include "app/MeshLoadProgress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// What was written to `file` so far.
std::string contents(std::FILE* file)
{
    // Switching a stream from writing to reading needs a flush or a reposition. Reading up to the
    // end leaves the position there, so later reports are appended and show up in the next call.
    std::fflush(file);
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
        text += char(c);
    return text;
}

} // namespace

TEST(MeshLoadProgress, QuickReadsPrintNothingAndSlowOnesSayHowFarAndHowLong)
{
    qint64 clock = 0;
    const auto seconds = [&](double s) { clock = qint64(s * 1e9); };
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    MeshLoadProgress progress(out, false, [&] { return clock; });

    // Done within the quiet second: nothing at all.
    progress.report(QStringLiteral("/m/small.stl"), 0.0);
    seconds(0.5);
    progress.report(QStringLiteral("/m/small.stl"), 0.7);
    seconds(0.9);
    progress.report(QStringLiteral("/m/small.stl"), 1.0);
    EXPECT_EQ(contents(out), "");

    // Past the second: a line, then none until lineInterval (3 s) has
    // passed since it, then the time the read took.
    seconds(10.0);
    progress.report(QStringLiteral("/m/big.stl"), 0.0);
    seconds(10.5);
    progress.report(QStringLiteral("/m/big.stl"), 0.1);
    // 1.2 s into this read, so the first line appears. At 12.0 only 0.8 s have passed since that
    // line; at 14.3 it is 3.1 s, so the second one follows.
    seconds(11.2);
    progress.report(QStringLiteral("/m/big.stl"), 0.3);
    seconds(12.0);
    progress.report(QStringLiteral("/m/big.stl"), 0.45);
    seconds(14.3);
    progress.report(QStringLiteral("/m/big.stl"), 0.8);
    seconds(17.2);
    progress.report(QStringLiteral("/m/big.stl"), 1.0);
    EXPECT_EQ(contents(out), "lumeq: reading big.stl: 30 %\n"
                             "lumeq: reading big.stl: 80 %\n"
                             "lumeq: read big.stl in 7.2 s\n");
    std::fclose(out);
}

TEST(MeshLoadProgress, OnATerminalOneLineIsRedrawnInPlace)
{
    qint64 clock = 0;
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    MeshLoadProgress progress(out, true, [&] { return clock; });
    progress.report(QStringLiteral("big.obj"), 0.0);
    // Past the quiet second, so the line is drawn. The next report comes 0.1 s later and is
    // skipped; the one at 1.8 s comes 0.3 s after the drawing and replaces it. Only the final text
    // ends in a newline.
    clock = 1500000000;
    progress.report(QStringLiteral("big.obj"), 0.5);
    clock = 1600000000; // within terminalInterval: not redrawn
    progress.report(QStringLiteral("big.obj"), 0.6);
    clock = 1800000000;
    progress.report(QStringLiteral("big.obj"), 0.7);
    clock = 2000000000;
    progress.report(QStringLiteral("big.obj"), 1.0);
    EXPECT_EQ(contents(out), "\r\033[Klumeq: reading big.obj: 50 %"
                             "\r\033[Klumeq: reading big.obj: 70 %"
                             "\r\033[Klumeq: read big.obj in 2.0 s\n");
    std::fclose(out);
}
