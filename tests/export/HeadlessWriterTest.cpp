#include "ExportTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

// A headless run writes its frames while it steps on; a disk that fills
// mid-run ends it as writing each frame at once did.

using namespace exporttest;

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString name(const char* stem, int frame, const char* suffix)
{
    return QStringLiteral("%1_%2.%3").arg(QLatin1String(stem)).arg(frame, 6, 10, QLatin1Char('0')).arg(QLatin1String(suffix));
}

} // namespace

TEST(HeadlessWriter, ADiskThatFillsMidRunKeepsEveryCompleteFrameBeforeIt)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    // Pouring grows every frame's files after the first few.
    const QStringList run { "--headless", "--scene", "Sphere", "--steps", "60", "--every", "5", "--pour", "4000" };
    const QString whole = temporary.filePath(QStringLiteral("whole"));
    const ProgramResult unlimited = runProgram(run + QStringList { "--out", whole });
    ASSERT_EQ(unlimited.status, 0) << unlimited.err.toStdString();
    const qint64 fourth = QFileInfo(whole + QLatin1Char('/') + name("frame", 4, "vtp")).size();
    const qint64 fifth = QFileInfo(whole + QLatin1Char('/') + name("frame", 5, "vtp")).size();
    ASSERT_LT(fourth, fifth);

    // A disk on which no file can grow past frame 4's .vtp: frame 5's
    // fails, mid-run, and frames 0 to 4 stay, listed.
    const QString cut = temporary.filePath(QStringLiteral("cut"));
    const ProgramResult limited = runProgram(run + QStringList { "--out", cut }, fourth);
    EXPECT_EQ(limited.status, 1);
    EXPECT_TRUE(limited.err.contains(QStringLiteral("frame_000005.vtp"))) << limited.err.toStdString();
    EXPECT_TRUE(limited.err.contains(QStringLiteral("; 5 complete frames are in %1.").arg(cut)))
        << limited.err.toStdString();

    QStringList expected { QStringLiteral("frames.pvd") };
    for (int k = 0; k < 5; ++k)
        expected << name("frame", k, "ply") << name("frame", k, "vtp");
    expected.sort();
    ASSERT_EQ(listTree(cut), expected);
    for (const QString& file : expected) {
        if (file != QLatin1String("frames.pvd")) {
            EXPECT_TRUE(readFile(cut + QLatin1Char('/') + file) == readFile(whole + QLatin1Char('/') + file))
                << file.toStdString();
        }
    }
    const ProgramResult check = readBack(cut);
    EXPECT_EQ(check.status, 0) << check.out.toStdString();
    EXPECT_TRUE(check.out.contains(QStringLiteral("; 5 frames listed"))) << check.out.toStdString();
}
