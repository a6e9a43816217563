// OpenVDB before Qt: TBB, below it, names a function emit, which Qt's
// headers define as a macro.
#include <openvdb/openvdb.h>
#include <openvdb/io/File.h>

#include "ExportTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

// From a run to a film with Debian's Blender, in the background: the import
// of a run checked inside Blender, and scripts/render-in-blender as a user
// runs it. Renders are tiny (a few samples, a few thousand pixels).

using namespace exporttest;

namespace {

const QString renderCommand = QStringLiteral(LUMEQ_SOURCE_DIR "/scripts/render-in-blender");

// Starts a program found through PATH or by full path and waits for it to end. Unlike runProgram
// it sets no limits and keeps the display variable. The default environment is read anew at each
// call that omits it.
ProgramResult run(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    return resultOf(process);
}

// A file that can't be opened or doesn't hold a JSON object gives an empty object, so lookups in
// the result yield defaults and not an error.
QJsonObject readJson(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// Expects an array of x, y, z. A missing value or a short array reads as zeros, because an
// undefined JSON value converts to 0.0.
QVector3D vectorOf(const QJsonValue& value)
{
    const QJsonArray a = value.toArray();
    return QVector3D(float(a[0].toDouble()), float(a[1].toDouble()), float(a[2].toDouble()));
}

// Replaces a frame's liquid with empty grids of the same names and classes:
// the same scene with no liquid in it.
void emptyLiquid(const QString& path)
{
    // OpenVDB needs its grid types registered before grids are written; repeated calls do no harm,
    // so the function can run once per frame file.
    openvdb::initialize();
    // With no voxels set, the background value holds everywhere. In a level set a positive
    // distance means outside, so 0.1 encloses nothing, just as density 0 below means no fog.
    openvdb::FloatGrid::Ptr surface = openvdb::FloatGrid::create(0.1f);
    surface->setName("surface");
    surface->setGridClass(openvdb::GRID_LEVEL_SET);
    openvdb::FloatGrid::Ptr density = openvdb::FloatGrid::create(0.0f);
    density->setName("density");
    density->setGridClass(openvdb::GRID_FOG_VOLUME);
    openvdb::io::File(path.toStdString()).write({ surface, density });
}

// GoogleTest builds a new fixture for each test, so the tests share no files and may reuse names
// such as "run".
class Film : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the tests can use the folder
    // without checking it again.
    void SetUp() override { ASSERT_TRUE(temporary.isValid()); }

    // Only composes a name below the temporary folder; nothing is created, which the tests use for
    // paths that must not exist.
    QString path(const char* name) const { return temporary.filePath(QString::fromLatin1(name)); }

    // A headless run of the program into `folder`.
    void headless(const QStringList& arguments, const QString& folder)
    {
        // The assertions below leave only this helper when they fail. Callers therefore wrap the
        // call in ASSERT_NO_FATAL_FAILURE, without which a test would go on with an incomplete run
        // folder.
        const ProgramResult result = runProgram(arguments + QStringList { "--out", folder });
        ASSERT_TRUE(result.finished);
        ASSERT_EQ(result.status, 0) << result.err.toStdString();
    }

    // Removes the folder and all that the test wrote when the fixture is destroyed.
    QTemporaryDir temporary;
};

} // namespace

TEST_F(Film, BlenderMeshesEveryFrameInsideTheContainerWithTheSurfacesVolume)
{
    // Tilted, so that a container or liquid placed without the fluid's
    // frame, or without turning y up into Blender's z up, shows.
    const QString folder = path("run");
    // 60 steps with a frame every 30 give frames at steps 0, 30 and 60, the three that the check
    // must report below.
    ASSERT_NO_FATAL_FAILURE(headless({ "--headless", "--scene", "Cylinder", "--steps", "60", "--every", "30", "--tilt",
                                       "25", "--surface", "--formats", "ply,vdb" },
                                     folder));
    // Blender leaves the arguments after "--" to the script. Without --python-exit-code an
    // exception in the script would still end with status 0, and --factory-startup keeps the
    // user's own settings out of the result.
    const ProgramResult check =
        run(QStringLiteral("blender"),
            { "-b", "--factory-startup", "--python-exit-code", "1", "--python",
              QStringLiteral(LUMEQ_SOURCE_DIR "/tests/export/blender_check.py"), "--", folder,
              QStringLiteral(LUMEQ_SOURCE_DIR "/scripts") });
    ASSERT_TRUE(check.finished);
    EXPECT_EQ(check.status, 0) << check.out.toStdString() << check.err.toStdString();
    // A zero status alone would also pass if the script ended before looking at the frames, so its
    // count is checked too.
    EXPECT_TRUE(check.out.contains(QStringLiteral("checked 3 frames"))) << check.out.toStdString();
}

TEST_F(Film, RenderCommandShowsTheLiquidInEveryFrame)
{
    const QString folder = path("run");
    // Frames at steps 0 and 10. The tilt, step count and scene must agree with the simulation
    // repeated further down, or the expected area would belong to another liquid.
    ASSERT_NO_FATAL_FAILURE(headless({ "--headless", "--scene", "Sphere", "--steps", "10", "--every", "10", "--tilt",
                                       "15", "--formats", "vdb" },
                                     folder));
    // The same scene, camera and container without the liquid.
    const QString dry = path("dry");
    ASSERT_TRUE(QDir().mkpath(dry));
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        // Copying all files keeps the run's description and so the camera the same; only the names
        // starting with "liquid_" are then overwritten, in the copy.
        ASSERT_TRUE(QFile::copy(folder + QLatin1Char('/') + name, dry + QLatin1Char('/') + name));
        if (name.startsWith(QStringLiteral("liquid_")))
            emptyLiquid(dry + QLatin1Char('/') + name);
    }

    // Both sides are even, as the command demands (the next test has 641x360 refused).
    const int width = 96, height = 54;
    const QStringList size { "--size", QStringLiteral("%1x%2").arg(width).arg(height), "--samples", "4" };
    const ProgramResult wet = run(renderCommand, QStringList { folder, "--out", path("wet.mp4") } + size);
    ASSERT_TRUE(wet.finished);
    ASSERT_EQ(wet.status, 0) << wet.err.toStdString();
    // Progress frame by frame.
    EXPECT_TRUE(wet.err.contains(QStringLiteral("frame 1 of 2"))) << wet.err.toStdString();
    EXPECT_TRUE(wet.err.contains(QStringLiteral("frame 2 of 2"))) << wet.err.toStdString();
    const ProgramResult without = run(renderCommand, QStringList { dry, "--out", path("dry.mp4") } + size);
    ASSERT_EQ(without.status, 0) << without.err.toStdString();

    // The frames folder takes the film's name without its extension. Images are numbered by frame,
    // 0 and 1, not by step, 0 and 10.
    EXPECT_EQ(QDir(path("wet_frames")).entryList(QDir::Files),
              QStringList({ "frame_000000.png", "frame_000001.png" }));
    // The film, as Blender's own movie reader sees it.
    const ProgramResult clip =
        run(QStringLiteral("blender"),
            { "-b", "--factory-startup", "--python-exit-code", "1", "--python-expr",
              QStringLiteral("import bpy; c = bpy.data.movieclips.load(%1); "
                             "print('clip', c.frame_duration, c.size[0], c.size[1])")
                  .arg(QStringLiteral("'%1'").arg(path("wet.mp4"))) });
    ASSERT_EQ(clip.status, 0) << clip.err.toStdString();
    // Two frames long and 96 by 54 pixels: the clip must hold both images at the requested size.
    EXPECT_TRUE(clip.out.contains(QStringLiteral("clip 2 %1 %2").arg(width).arg(height))) << clip.out.toStdString();

    // Where the liquid can show: the particles seen through the window's
    // camera, h around them.
    const QJsonObject description = readJson(folder + QStringLiteral("/run.json"));
    const QJsonObject camera = description.value(QStringLiteral("camera")).toObject();
    // Each call multiplies on the right, so the perspective has to come first: a point is then
    // moved into the camera's space before it is projected.
    QMatrix4x4 view;
    view.perspective(float(camera.value(QStringLiteral("vertical_fov_degrees")).toDouble()),
                     float(width) / float(height), 0.01f, 200.0f);
    view.lookAt(vectorOf(camera.value(QStringLiteral("eye"))), vectorOf(camera.value(QStringLiteral("look_at"))),
                vectorOf(camera.value(QStringLiteral("up"))));
    // Rebuilds the particles in this process instead of reading them from the run. This relies on
    // preset 0 being the scene that was run and on its seed giving the same start. The vector owns
    // the simulation, so it must outlive the pointer below.
    std::vector<std::unique_ptr<Simulation>> scenes = windowScenes();
    SPH* fluid = &scenes[0]->fluid();
    fluid->frame().rotate(15.0f, 0.0f, 0.0f, 1.0f);

    for (int frame = 0; frame < 2; ++frame) {
        // Frame 0 is the untouched start; for frame 1 the same fluid advances by the run's ten
        // steps. The frames must be taken in this order.
        if (frame == 1)
            for (int s = 0; s < 10; ++s)
                fluid->step(fluid->maxTimeStep());
        // The box starts inside out, so the first projected point sets all four edges. With no
        // points it would contain no pixel.
        float left = float(width), right = 0.0f, top = float(height), bottom = 0.0f;
        const float h = fluid->smoothingLength();
        for (int i = 0; i < fluid->particleStore().count(); ++i) {
            const QVector3D centre = fluid->worldMatrix().map(fluid->particleStore()[i].position);
            for (const QVector3D& offset : { QVector3D(h, 0, 0), QVector3D(-h, 0, 0), QVector3D(0, h, 0),
                                             QVector3D(0, -h, 0), QVector3D(0, 0, h), QVector3D(0, 0, -h) }) {
                // Mapping a point also divides by w, which gives -1 to 1 across the picture. The y
                // axis is flipped below because image rows count downwards: ndc y = 1 becomes row
                // 0, and -1 becomes 54.
                const QVector3D ndc = view.map(centre + offset);
                const float x = (ndc.x() + 1.0f) * 0.5f * float(width);
                const float y = (1.0f - ndc.y()) * 0.5f * float(height);
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        const QString name = QStringLiteral("frame_%1.png").arg(frame, 6, 10, QLatin1Char('0'));
        const QImage withLiquid(path("wet_frames/") + name);
        const QImage withoutLiquid(path("dry_frames/") + name);
        // An image that is missing or unreadable has size 0x0 and stops the test here, before its
        // pixels are read.
        ASSERT_EQ(withLiquid.size(), QSize(width, height)) << name.toStdString();
        ASSERT_EQ(withoutLiquid.size(), QSize(width, height)) << name.toStdString();
        int differing = 0, inside = 0, covered = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Pixel x spans x to x + 1 and counts if it touches the box. With left = 10.4,
                // pixel 10 is within (11 >= 10.4) and pixel 9 is not.
                const bool within = x + 1 >= left && x <= right && y + 1 >= top && y <= bottom;
                covered += within;
                const QRgb a = withLiquid.pixel(x, y), b = withoutLiquid.pixel(x, y);
                // The largest change among the three colour channels; up to 24 of 255 is
                // tolerated, so small differences between two renders with few samples don't
                // count.
                const int change = std::max({ std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                              std::abs(qBlue(a) - qBlue(b)) });
                if (change > 24) {
                    ++differing;
                    inside += within;
                }
            }
        // The liquid changes a good part of where it stands, and little else.
        EXPECT_GT(differing, covered / 4) << name.toStdString() << ": " << covered << " pixels where the liquid is";
        // Integer arithmetic: of 200 changed pixels at least 190 must lie in the box. The check
        // above already fails when nothing changed.
        EXPECT_GE(inside, differing * 95 / 100) << name.toStdString() << ": " << differing - inside
                                                 << " changed pixels away from the liquid";
    }
}

TEST_F(Film, RenderCommandRefusesBadInputInOneLine)
{
    const QString folder = path("run");
    ASSERT_NO_FATAL_FAILURE(
        headless({ "--headless", "--scene", "Cube", "--steps", "2", "--formats", "vtp,ply,vdb" }, folder));
    const QString plain = path("plain");
    ASSERT_NO_FATAL_FAILURE(headless({ "--headless", "--scene", "Cube", "--steps", "2" }, plain));
    const QString out = path("film.mp4");
    // One command line and a piece of text that its error message must contain.
    struct Case
    {
        QStringList arguments;
        const char* says;
    };
    // The first two cases have an unusable run folder; the others start from the good one and
    // spoil a single thing, so the message can be tied to its cause. The run has frames 0 to 2,
    // which puts 0:3 one past the end.
    const Case cases[] = {
        { { path("nowhere"), "--out", out }, "no such folder" },
        { { plain, "--out", out }, "no .vdb frames" },
        { { folder }, "--out" },
        { { folder, "--out", path("film.avi") }, ".mp4" },
        { { folder, "--out", path("missing/film.mp4") }, "does not exist" },
        { { folder, "--out", out, "--frames", "2:1" }, "--frames" },
        { { folder, "--out", out, "--frames", "0:3" }, "frames 0 to 2" },
        { { folder, "--out", out, "--frames", "one" }, "--frames" },
        { { folder, "--out", out, "--size", "640" }, "--size" },
        { { folder, "--out", out, "--size", "0x360" }, "--size" },
        { { folder, "--out", out, "--size", "641x360" }, "even" },
        { { folder, "--out", out, "--samples", "0" }, "--samples" },
        { { folder, "--out", out, "--samples", "many" }, "--samples" },
        { { folder, "--out", out, "--colour", "red" }, "--colour" },
        { { folder, folder, "--out", out }, "one run folder" },
    };
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        const ProgramResult result = run(renderCommand, cases[n].arguments);
        ASSERT_TRUE(result.finished) << "case " << n;
        EXPECT_EQ(result.status, 2) << "case " << n << ": " << result.err.toStdString();
        // Exactly one line break rules out a traceback or a usage text around the message.
        EXPECT_EQ(result.err.count(QLatin1Char('\n')), 1) << "case " << n << ": " << result.err.toStdString();
        EXPECT_TRUE(result.err.startsWith(QStringLiteral("render-in-blender: "))) << "case " << n;
        EXPECT_TRUE(result.err.contains(QString::fromLatin1(cases[n].says)))
            << "case " << n << ": " << result.err.toStdString();
        // Refusal has to come before any output is made. The cases share this folder, so a
        // leftover would also fail the cases after it.
        EXPECT_FALSE(QFile::exists(out) || QFile::exists(path("film_frames"))) << "case " << n;
    }
}

TEST_F(Film, RenderCommandWithoutBlenderSaysHowToInstallIt)
{
    const QString folder = path("run");
    ASSERT_NO_FATAL_FAILURE(headless({ "--headless", "--scene", "Cube", "--steps", "1", "--formats", "vdb" }, folder));
    // A PATH with no blender on it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The folder is never created, so a search of PATH finds no command at all.
    environment.insert(QStringLiteral("PATH"), path("empty"));
    // The interpreter is given by its full path, so starting the script doesn't depend on the
    // changed PATH.
    const ProgramResult result =
        run(QStringLiteral("/usr/bin/python3"), { renderCommand, folder, "--out", path("film.mp4") }, environment);
    ASSERT_TRUE(result.finished);
    // Status 1, unlike the 2 for bad input: the arguments are fine here, but a needed program is
    // absent.
    EXPECT_EQ(result.status, 1) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains(QStringLiteral("scripts/install-deps film"))) << result.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("film.mp4")));
}
