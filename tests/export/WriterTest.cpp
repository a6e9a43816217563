/*
 * Checks the exporters' exact text, byte layout, file names and conduct after a failed save, on
 * fixtures small enough for the expected result to be written out in full. The tests share no
 * state: those that write to disk each make a temporary folder, which is removed when they end.
 * Failures are brought about by saving into a subfolder that was never created. The binary layout
 * is read straight from the encoder's memory, and the naming rules are run through tables of
 * names.
 */
#include "app/Recorder.h"
#include "export/PvdWriter.h"
#include "export/RunExporter.h"
#include "export/VtpWriter.h"
#include "fluid/ParticleStore.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// The writers' own rules, on small fixtures; what the files hold is read
// back by VTK in the round-trip tests.

namespace {

// A file that cannot be opened gives an empty array, so a missing file shows up as a mismatch in
// the caller's comparison.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Follows the unsaved flag through a good save, a failed one and another good one. Entries
// appended before and after the failure must all reach the final file.
TEST(PvdWriter, AFailedSaveKeepsTheListForTheNextSave)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("frames.pvd"));
    PvdWriter pvd;
    pvd.append(0.0, "frame_000000.vtp");
    ASSERT_TRUE(pvd.save(path));
    EXPECT_FALSE(pvd.hasUnsaved());
    pvd.append(0.25, "frame_000001.vtp");
    EXPECT_TRUE(pvd.hasUnsaved());
    // The folder "gone" does not exist, so this save fails. The flag has to stay set afterwards,
    // or a caller relying on it would never write the second frame.
    EXPECT_FALSE(pvd.save(folder.filePath(QStringLiteral("gone/frames.pvd"))));
    EXPECT_TRUE(pvd.errorText().contains(QStringLiteral("gone/frames.pvd"))) << pvd.errorText().toStdString();
    EXPECT_TRUE(pvd.hasUnsaved());
    pvd.append(0.5, "frame_000002.vtp");
    ASSERT_TRUE(pvd.save(path));
    EXPECT_EQ(pvd.count(), 3);
    // The whole file is compared, so any change in spacing, attribute order or number format fails
    // here. All three frames are listed, the first one again too: a save writes the full list and
    // not just the additions.
    EXPECT_EQ(readFile(path), QByteArray("<?xml version=\"1.0\"?>\n"
                                         "<VTKFile type=\"Collection\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
                                         "  <Collection>\n"
                                         "    <DataSet timestep=\"0\" group=\"\" part=\"0\" file=\"frame_000000.vtp\"/>\n"
                                         "    <DataSet timestep=\"0.25\" group=\"\" part=\"0\" file=\"frame_000001.vtp\"/>\n"
                                         "    <DataSet timestep=\"0.5\" group=\"\" part=\"0\" file=\"frame_000002.vtp\"/>\n"
                                         "  </Collection>\n"
                                         "</VTKFile>\n"));
}

// Trailing zeros are dropped and small values take an exponent, as with printf's %.9g.
TEST(ExportBuffer, TimesKeepNineSignificantDigits)
{
    const struct
    {
        double value;
        const char* text;
    } cases[] = {
        { 0.0, "0" },
        { 0.5, "0.5" },
        { double(0.01f) * 3.0, "0.0299999993" }, // three steps of 0.01f: 0.0299999993294477...
        { 1234.5678901234, "1234.56789" },
        { 1e-7, "1e-07" },
    };
    for (const auto& c : cases) {
        ExportBuffer buffer;
        // The text is taken by its length, so nothing here depends on a terminating zero.
        buffer.appendReal(c.value);
        EXPECT_EQ(std::string(buffer.data(), buffer.size()), c.text);
    }
}

// The listing includes hidden entries, so a leftover temporary file would be noticed, and so would
// a "missing" folder made along the way.
TEST(VtpWriter, FailedSaveLeavesNoFileAndSaysWhere)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ParticleStore particles(4);
    VtpWriter writer;
    const QString path = folder.filePath(QStringLiteral("missing/frame_000000.vtp"));
    EXPECT_FALSE(writer.write(path, particles, QMatrix4x4(), 1000.0f));
    EXPECT_TRUE(writer.errorText().startsWith(QStringLiteral("cannot write ") + path)) << writer.errorText().toStdString();
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST(VtpWriter, BlocksSitAtTheirOffsetsWithTheirByteCounts)
{
    // Two particles: blocks of 24, 8, 8, 8, 8, 24, 8 and 8 bytes, each after
    // a 4-byte count, so offsets 0, 28, 40, 52, 64, 76, 104, 116 and 128
    // bytes in all.
    ParticleStore particles(2);
    // Only the second particle is given values. Reading it back also shows that the elements
    // within a block follow each other without gaps.
    particles[1].position = QVector3D(1.0f, 2.0f, 3.0f);
    particles[1].density = 998.0f;
    particles[1].pressure = 0.5f;
    VtpWriter writer;
    writer.encode(particles, QMatrix4x4(), 1000.0f);
    const QByteArray file(writer.bytes().data(), int(writer.bytes().size()));
    // Offsets in the header count from the byte after the underscore that opens the appended data.
    // The search text is four characters long, so adding 4 lands on that byte.
    const int start = file.indexOf("   _") + 4;
    const int offsets[] = { 0, 28, 40, 52, 64, 76, 104, 116 };
    const quint32 sizes[] = { 24, 8, 8, 8, 8, 24, 8, 8 };
    for (int b = 0; b < 8; ++b) {
        EXPECT_TRUE(file.contains(QByteArray("offset=\"") + QByteArray::number(offsets[b]) + "\"/>")) << b;
        quint32 size = 0;
        // The counts are copied out with memcpy because their addresses in the byte array need not
        // be aligned for a quint32.
        std::memcpy(&size, file.constData() + start + offsets[b], 4);
        EXPECT_EQ(size, sizes[b]) << b;
    }
    // The last block starts at 116 and takes 4 + 8 bytes, so the closing tags must begin at 128
    // with nothing in between.
    EXPECT_EQ(file.mid(start + 128), QByteArray("\n  </AppendedData>\n</VTKFile>\n"));
    float stored[3];
    // Block at 76, then 4 bytes of count, then 12 bytes for the first point's three floats.
    std::memcpy(stored, file.constData() + start + 76 + 4 + 12, 12); // the second point
    EXPECT_EQ(QVector3D(stored[0], stored[1], stored[2]), QVector3D(1.0f, 2.0f, 3.0f));
    // Raw density of the second particle: (0.5 + 1) * 1000 kg/m^3.
    float raw = 0.0f;
    // Block at 40, then 4 bytes of count, then 4 bytes for the first particle's float.
    std::memcpy(&raw, file.constData() + start + 40 + 4 + 4, 4);
    EXPECT_EQ(raw, 1500.0f);
    EXPECT_TRUE(file.contains("Name=\"raw_density\" NumberOfComponents=\"1\" format=\"appended\" offset=\"40\""));
}

// The table pins the rule down: the entire name must match, upper and lower case differ, a frame
// number has at least six digits, and each prefix goes only with its own extensions. So surface_
// is accepted with .ply but not with .vtp or .vdb.
TEST(RunExporter, TellsItsOwnFileNamesFromEveryOtherName)
{
    const struct
    {
        const char* name;
        bool own;
    } cases[] = {
        { "frame_000000.vtp", true },   { "frame_000123.ply", true },    { "surface_004567.ply", true },
        { "frame_1234567.vtp", true },  { "frames.pvd", true },          { "frame_12345.vtp", false },
        { "frame_1.vtp", false },       { "frame_000000.vtp.bak", false }, { "xframe_000000.vtp", false },
        { "surface_000000.vtp", false }, { "frames.pvd.AbCdEf", false }, { "notes.txt", false },
        { "frame_00000a.vtp", false },  { "frame_000000.VTP", false },
        { "liquid_000000.vdb", true },  { "particles_000012.vdb", true }, { "run.json", true },
        { "liquid_00000.vdb", false },  { "frame_000000.vdb", false },    { "run.json~", false },
        { "surface_000000.vdb", false }, { "particles_000000.ply", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunExporter::isRunFile(QString::fromLatin1(c.name)), c.own) << c.name;
}

// Each character that is not allowed becomes one hyphen, and neighbouring ones are not merged: the
// ? and the quote between e and f give two. The dot is replaced as well, while spaces and hyphens
// stay.
TEST(Recorder, FolderNamesHoldOnlyCharactersEveryFileSystemTakes)
{
    const QDateTime start(QDate(2026, 12, 17), QTime(10, 42, 7));
    const struct
    {
        const char* label;
        const char* name;
    } cases[] = {
        { "Sphere", "Sphere 2026-12-17 10-42-07" },
        { "Sphere - High resolution", "Sphere - High resolution 2026-12-17 10-42-07" },
        { "a/b\\c:d*e?\"f<g>h|i.j", "a-b-c-d-e--f-g-h-i-j 2026-12-17 10-42-07" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Recorder::folderName(QString::fromUtf8(c.label), start).toStdString(), c.name) << c.label;
    // The replacement counts characters and not bytes: the a-umlaut takes two bytes in UTF-8 yet
    // leaves a single hyphen.
    EXPECT_EQ(Recorder::folderName(QString::fromUtf8("W\u00e4sser"), start).toStdString(),
              "W-sser 2026-12-17 10-42-07");
}
