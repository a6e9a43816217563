#include "app/ProgressBar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Standard error as the bar writes it, into memory.
class Captured
{
public:
    Captured() : file(open_memstream(&buffer, &size)) {}
    ~Captured()
    {
        std::fclose(file);
        std::free(buffer);
    }
    std::string text()
    {
        std::fflush(file);
        return std::string(buffer, size);
    }
    std::FILE* file;

private:
    char* buffer = nullptr;
    size_t size = 0;
};

const qint64 second = 1000000000;

} // namespace

TEST(ProgressBar, ReportGivesShareRateAndTimeLeft)
{
    struct Case
    {
        int done, total;
        double seconds;
        bool terminal;
        const char* text;
    };
    const Case cases[] = {
        // 250 of 1000 in 10 s: 25 steps/s, 750 left take 30 s.
        { 250, 1000, 10.0, false, "25% 250/1000 steps, 25.0 steps/s, 0:30 left" },
        // 3 of 7 in 2 s: 1.5 steps/s, 4 left take 2.67 s, shown rounded.
        { 3, 7, 2.0, false, "42% 3/7 steps, 1.50 steps/s, 0:03 left" },
        // Nothing done yet: no rate, no estimate.
        { 0, 10, 0.0, false, "0% 0/10 steps, 0.00 steps/s, -:-- left" },
        // 1 of 10000 in 1 s: 9999 s left is 2 h 46 min 39 s.
        { 1, 10000, 1.0, false, "0% 1/10000 steps, 1.00 steps/s, 2:46:39 left" },
        // Half of 30 bar cells filled.
        { 50, 100, 5.0, true, "[###############...............]  50% 50/100 steps, 10.0 steps/s, 0:05 left" },
        { 100, 100, 4.0, true, "[##############################] 100% 100/100 steps, 25.0 steps/s, 0:00 left" },
    };
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        const Case& c = cases[n];
        EXPECT_EQ(ProgressBar::text(c.done, c.total, c.seconds, c.terminal).toStdString(), c.text) << "case " << n;
    }
}

TEST(ProgressBar, TerminalRedrawsInPlaceAFewTimesASecondAndEndsTheLine)
{
    qint64 now = 0;
    Captured err;
    ProgressBar bar(100, true, err.file, [&now] { return now; });
    bar.update(1); // the first report shows at once
    now += second / 20;
    bar.update(2); // too soon
    now += second / 20;
    bar.update(3);
    now += second / 100;
    bar.update(100); // the last always shows
    bar.finish();
    const std::string text = err.text();
    EXPECT_EQ(text,
              "\r[..............................]   1% 1/100 steps, 0.00 steps/s, -:-- left\033[K"
              "\r[..............................]   3% 3/100 steps, 30.0 steps/s, 0:03 left\033[K"
              "\r[##############################] 100% 100/100 steps, 909.1 steps/s, 0:00 left\033[K\n");
}

TEST(ProgressBar, ElsewherePrintsAPlainLineEveryFewSeconds)
{
    qint64 now = 0;
    Captured err;
    ProgressBar bar(1000, false, err.file, [&now] { return now; });
    for (int step = 1; step <= 1000; ++step) {
        now += second / 100; // 100 steps/s: 10 s in all
        bar.update(step);
    }
    bar.finish();
    EXPECT_EQ(err.text(), "50% 500/1000 steps, 100.0 steps/s, 0:05 left\n"
                          "100% 1000/1000 steps, 100.0 steps/s, 0:00 left\n");
}
