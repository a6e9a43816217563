#include "tests/support/XConnection.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

// The Debian package as a user's system meets it: the control file that apt
// reads, the files a desktop looks for, and the program started from the
// unpacked tree on the test's X display.

namespace {

// Guards against a hung process; far longer than any of them needs.
const int patienceMilliseconds = 120000;

struct Result {
    int status; // -1 when the process did not end normally
    QByteArray output;
    QByteArray errors;
};

Result run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForFinished(patienceMilliseconds);
    const int status = finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return {status, process.readAllStandardOutput(), process.readAllStandardError()};
}

// The package this version builds; empty unless exactly one is there.
QString packageFile()
{
    const QDir directory(QStringLiteral(LUMEQ_PACKAGE_DIR));
    const QStringList found =
        directory.entryList({QStringLiteral("lumeq_" LUMEQ_VERSION "_*.deb")}, QDir::Files);
    return found.size() == 1 ? directory.filePath(found.first()) : QString();
}

// The names of the packages in a Depends field, alternatives included.
QSet<QString> dependencyNames(const QString& depends)
{
    QSet<QString> names;
    for (const QString& clause : depends.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        for (const QString& alternative : clause.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            names.insert(alternative.trimmed().section(QLatin1Char(' '), 0, 0));
    }
    return names;
}

// The keys of the [Desktop Entry] group of a desktop file.
QMap<QString, QString> desktopEntry(const QString& path)
{
    QMap<QString, QString> entry;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entry;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.contains(QLatin1Char('=')))
            entry.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return entry;
}

} // namespace

// Every test unpacks the package into a scratch folder of its own.
class PackageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        deb = packageFile();
        ASSERT_FALSE(deb.isEmpty()) << "no single lumeq_" LUMEQ_VERSION "_*.deb in " LUMEQ_PACKAGE_DIR;
        ASSERT_TRUE(root.isValid());
        const Result unpacked = run(QStringLiteral("dpkg"), {QStringLiteral("-x"), deb, root.path()});
        ASSERT_EQ(0, unpacked.status) << unpacked.errors.constData();
    }

    QString unpacked(const QString& path) const { return QDir(root.path()).filePath(path); }

    QString field(const char* name) const
    {
        const Result result = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QLatin1String(name)});
        EXPECT_EQ(0, result.status) << name << ": " << result.errors.constData();
        return QString::fromUtf8(result.output).trimmed();
    }

    QString deb;
    QTemporaryDir root;
};

TEST_F(PackageTest, ControlFileNamesThePackageAndItsRuntimeLibraries)
{
    struct Field {
        const char* name;
        QString value;
    };
    const QString architecture =
        QString::fromUtf8(run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).output).trimmed();
    const Field fields[] = {
        {"Package", QStringLiteral("lumeq")},
        {"Version", QStringLiteral(LUMEQ_VERSION)},
        {"Architecture", architecture},
        {"Section", QStringLiteral("science")},
    };
    for (const Field& expected : fields)
        EXPECT_EQ(expected.value.toStdString(), field(expected.name).toStdString()) << expected.name;
    EXPECT_TRUE(field("Maintainer").contains(QRegularExpression(QStringLiteral("^[^<]+ <[^@>]+@[^>]+>$"))))
        << qPrintable(field("Maintainer"));
    EXPECT_FALSE(field("Description").isEmpty());

    // dpkg-shlibdeps names the packages of the libraries the program loads;
    // a development package would be a build dependency leaking in.
    const QString depends = field("Depends");
    const QSet<QString> names = dependencyNames(depends);
    const char* const required[] = {"libqt5core5a", "libqt5gui5", "libqt5widgets5", "libqt5opengl5",
                                    "libgomp1", "libxcb1", "libc6", "libstdc++6"};
    for (const char* name : required)
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name << " missing from Depends: " << qPrintable(depends);
    // The GL library: libOpenGL where the build links GLVND's, else libGL.
    EXPECT_TRUE(names.contains(QStringLiteral("libopengl0")) || names.contains(QStringLiteral("libgl1")))
        << "no GL library in Depends: " << qPrintable(depends);
    for (const QString& name : names)
        EXPECT_FALSE(name.endsWith(QLatin1String("-dev"))) << qPrintable(name);
}

TEST_F(PackageTest, DesktopEntryIsValidAndNamesTheProgramAndIconItShips)
{
    const QString desktopFile = unpacked(QStringLiteral("usr/share/applications/lumeq.desktop"));
    const Result validated = run(QStringLiteral("desktop-file-validate"), {desktopFile});
    EXPECT_EQ(0, validated.status);
    // Warnings and hints go to standard output; a clean entry has neither.
    EXPECT_TRUE(validated.output.isEmpty()) << validated.output.constData();

    const QMap<QString, QString> entry = desktopEntry(desktopFile);
    EXPECT_EQ("Lumeq", entry.value(QStringLiteral("Name")).toStdString());
    // Exec names the installed program, found on the PATH, and hands it
    // the files a file manager opens with it.
    const QStringList exec = entry.value(QStringLiteral("Exec")).split(QLatin1Char(' '));
    ASSERT_EQ(2, exec.size()) << qPrintable(entry.value(QStringLiteral("Exec")));
    EXPECT_EQ("%F", exec[1].toStdString());
    const QFileInfo program(unpacked(QStringLiteral("usr/bin/") + exec[0]));
    EXPECT_TRUE(program.isFile() && program.isExecutable()) << qPrintable(program.filePath());
    // Scene files and the mesh formats are offered to it.
    const QStringList types = entry.value(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const char* type : { "application/json", "model/stl", "model/obj", "model/gltf-binary" })
        EXPECT_TRUE(types.contains(QLatin1String(type))) << type;
    // Icon names a theme icon; the hicolor theme holds every application's.
    const QImage icon(unpacked(QStringLiteral("usr/share/icons/hicolor/256x256/apps/") + entry.value(QStringLiteral("Icon"))
                               + QStringLiteral(".png")));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(QSize(256, 256), icon.size());
}

TEST_F(PackageTest, PythonModuleIsInstalledWhereTheSystemsPython3FindsIt)
{
    // Debian's python3 looks in /usr/lib/python3/dist-packages for the
    // packages of the system.
    const QString folder = QStringLiteral("/usr/lib/python3/dist-packages");
    const Result path = run(QStringLiteral("/usr/bin/python3"),
                            {QStringLiteral("-c"), QStringLiteral("import sys; print('\\n'.join(sys.path))")});
    ASSERT_EQ(0, path.status) << path.errors.constData();
    EXPECT_TRUE(QString::fromUtf8(path.output).split(QLatin1Char('\n')).contains(folder));
    const QStringList modules =
        QDir(unpacked(folder.mid(1))).entryList({QStringLiteral("lumeq.cpython-*.so")}, QDir::Files);
    ASSERT_EQ(1, modules.size()) << qPrintable(modules.join(QLatin1Char(' ')));

    // Loaded from the unpacked tree, it opens and steps a scene.
    QProcess python;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYTHONPATH"), unpacked(folder.mid(1)));
    python.setProcessEnvironment(environment);
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import lumeq; s = lumeq.Simulation('Sphere'); s.step(2); "
                                                       "print(s.step_count, s.positions.shape, lumeq.__file__)")});
    ASSERT_TRUE(python.waitForFinished(patienceMilliseconds));
    EXPECT_EQ(0, python.exitCode()) << python.readAllStandardError().constData();
    EXPECT_EQ(QStringLiteral("2 (3000, 3) %1\n").arg(QDir(unpacked(folder.mid(1))).filePath(modules.first())).toStdString(),
              QString::fromUtf8(python.readAllStandardOutput()).toStdString());

    // The python3 it was built for and numpy, recommended: the program
    // itself needs neither.
    const QSet<QString> recommended = dependencyNames(field("Recommends"));
    EXPECT_TRUE(recommended.contains(QStringLiteral("python3"))) << qPrintable(field("Recommends"));
    EXPECT_TRUE(recommended.contains(QStringLiteral("python3-numpy"))) << qPrintable(field("Recommends"));
}

TEST_F(PackageTest, UnpackedProgramPrintsThePackageVersion)
{
    const Result version = run(unpacked(QStringLiteral("usr/bin/lumeq")), {QStringLiteral("--version")});
    EXPECT_EQ(0, version.status) << version.errors.constData();
    EXPECT_EQ("lumeq " + field("Version").toStdString() + "\n", version.output.toStdString());
}

TEST_F(PackageTest, UnpackedProgramOpensItsWindowAndExitsWithZeroWhenClosed)
{
    XConnection x;
    ASSERT_TRUE(x.ok());

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    process.start(unpacked(QStringLiteral("usr/bin/lumeq")), QStringList());
    ASSERT_TRUE(process.waitForStarted(patienceMilliseconds));

    const xcb_window_t window = x.waitForMainWindow(process, patienceMilliseconds);
    ASSERT_NE(XCB_WINDOW_NONE, window) << process.readAllStandardError().constData();

    x.requestClose(window);
    ASSERT_TRUE(process.waitForFinished(patienceMilliseconds));
    EXPECT_EQ(QProcess::NormalExit, process.exitStatus());
    EXPECT_EQ(0, process.exitCode()) << process.readAllStandardError().constData();
}
