/*
 * Writes the files of one numbered frame at a time and keeps the run's lists in step with them.
 * writeFrame() writes the chosen formats first and enters the frame in the lists and the count
 * only once they have all succeeded, so a frame that fails leaves its number to the next.
 * saveIndex() puts the lists on disk, called by writeFrame() when enough time has passed and by
 * finish() for what is left. The writers are members shared by all frames, so calls must not
 * overlap.
 */
#include "export/RunExporter.h"

#include "fluid/SPH.h"
#include "surface/SurfacePolygonizer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>

const char* const RunExporter::indexFileName = "frames.pvd";
const char* const RunExporter::descriptionFileName = "run.json";

RunExporter::RunExporter(const QString& folder, const ExportFormats& formats, int digits)
    : directory(folder)
    , chosen(formats)
    , digits(digits)
{
}

RunExporter::~RunExporter() = default;

void RunExporter::describeScene(const QString& sceneName, const QMatrix4x4& camera, float fieldOfView,
                                const SPH& fluid, const SurfacePolygonizer& surface)
{
    // For other formats the pointer stays null, which is what writeFrame() and saveIndex() test
    // before they touch the description.
    if (chosen.vdb)
        description = std::make_unique<RunDescription>(sceneName, camera, fieldOfView, fluid,
                                                        LiquidVdbWriter::voxelSize(surface));
}

QString RunExporter::fileName(const char* stem, int frame, const char* suffix) const
{
    char name[64];
    // The width is a minimum: with 6 digits frame 42 becomes frame_000042.vtp, and frame 1234567
    // keeps its seven digits. A name too long for the array is cut at 63 characters, not written
    // past its end.
    std::snprintf(name, sizeof name, "%s_%0*d.%s", stem, digits, frame, suffix);
    return QString::fromLatin1(name);
}

bool RunExporter::writeFrame(const SPH& fluid, const SurfacePolygonizer& surface, double time, bool withSurface)
{
    copy.capture(fluid, surface, time, withSurface, chosen);
    return writeFrame(copy);
}

bool RunExporter::writeFrame(FrameSnapshot& snapshot)
{
    const QString prefix = directory + QLatin1Char('/');
    const double time = snapshot.time();
    const QMatrix4x4& frame = snapshot.frame();
    const ParticleStore& particles = snapshot.particles();
    const float restDensity = snapshot.restDensity();
    // A frame is all there or not at all: the files it did write go again.
    QStringList written;
    // Captures the list by reference, so it removes the files finished by the time it is called.
    // The file whose write failed is not among them, as paths are added only after a success.
    auto fail = [&](const QString& why) {
        error = why;
        for (const QString& path : written)
            QFile::remove(path);
        return false;
    };

    // Made outside the block because the collection needs the name again once the whole frame is
    // written.
    const QString vtpName = fileName("frame", frames, "vtp");
    if (chosen.vtp) {
        if (!vtp.write(prefix + vtpName, particles, frame, restDensity))
            return fail(vtp.errorText());
        written << prefix + vtpName;
    }
    if (chosen.ply) {
        const QString path = prefix + fileName("frame", frames, "ply");
        if (!particlePly.write(path, particles, frame, restDensity))
            return fail(particlePly.errorText());
        written << path;
        if (snapshot.hasSurfacePly()) {
            const QString surfacePath = prefix + fileName("surface", frames, "ply");
            const QVector<QVector3D>& vertices = snapshot.surfaceVertices();
            if (!surfacePly.write(surfacePath, vertices.constData(), snapshot.surfaceNormals().constData(),
                                  vertices.size(), frame))
                return fail(surfacePly.errorText());
            written << surfacePath;
        }
    }
    const QString liquidName = fileName("liquid", frames, "vdb");
    const QString particleName = fileName("particles", frames, "vdb");
    if (chosen.vdb) {
        if (!liquidVdb.write(prefix + liquidName, snapshot))
            return fail(liquidVdb.errorText());
        written << prefix + liquidName;
        if (!particleVdb.write(prefix + particleName, particles, frame, restDensity,
                               double(snapshot.smoothingLength()), time))
            return fail(particleVdb.errorText());
        written << prefix + particleName;
    }

    // The lists learn of the frame only here, past the last call to fail(), so they cannot name a
    // file that was removed again.
    if (chosen.vtp)
        pvd.append(time, qPrintable(vtpName));
    if (description) {
        description->appendFrame(time, frame, liquidName, particleName);
        descriptionUnsaved = true;
    }
    ++frames;
    // The timer is invalid until the first save, so the first frame writes the lists at once.
    // After a save at 0 ms, frames at 400 and 900 ms return here and one at 1100 ms saves all
    // three.
    if (sinceIndex.isValid() && sinceIndex.elapsed() < indexIntervalMilliseconds)
        return true;
    return saveIndex();
}

bool RunExporter::finish()
{
    return (!pvd.hasUnsaved() && !descriptionUnsaved) || saveIndex();
}

bool RunExporter::saveIndex()
{
    // Each list is written only if it lacks frames. When the collection succeeds and the
    // description fails, the next call finds only the description unsaved, unless frames were
    // added meanwhile.
    if (pvd.hasUnsaved() && !pvd.save(directory + QLatin1Char('/') + QLatin1String(indexFileName))) {
        error = pvd.errorText();
        return false;
    }
    if (description && descriptionUnsaved) {
        if (!description->save(directory + QLatin1Char('/') + QLatin1String(descriptionFileName))) {
            error = description->errorText();
            return false;
        }
        descriptionUnsaved = false;
    }
    // Reached only when nothing failed, so a failed write does not start a new interval that would
    // hold back the next try.
    sinceIndex.start();
    return true;
}

void RunExporter::removeWrittenFiles()
{
    // The frame that failed may have left some of its files.
    QDir folder(directory);
    // The bound includes the number after the last counted frame: with 3 complete frames k runs
    // from 0 to 3. Names that do not exist are passed over, so the chosen formats need not be
    // looked up.
    for (int k = 0; k <= frames; ++k) {
        folder.remove(fileName("frame", k, "vtp"));
        folder.remove(fileName("frame", k, "ply"));
        folder.remove(fileName("surface", k, "ply"));
        folder.remove(fileName("liquid", k, "vdb"));
        folder.remove(fileName("particles", k, "vdb"));
    }
    folder.remove(QLatin1String(indexFileName));
    folder.remove(QLatin1String(descriptionFileName));
    frames = 0;
}

bool RunExporter::isRunFile(const QString& name)
{
    // Must be kept in step with the stems and suffixes in writeFrame() and the two index names.
    // Numbers need at least six digits: frame_000012.vtp matches, frame_12.vtp does not.
    static const QRegularExpression pattern(QStringLiteral(
        "^(frame_[0-9]{6,}\\.(vtp|ply)|surface_[0-9]{6,}\\.ply|(liquid|particles)_[0-9]{6,}\\.vdb|frames\\.pvd|run\\.json)$"));
    return pattern.match(name).hasMatch();
}
