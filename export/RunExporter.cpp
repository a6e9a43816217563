#include "export/RunExporter.h"

#include "fluid/SPH.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>

const char* const RunExporter::indexFileName = "frames.pvd";

RunExporter::RunExporter(const QString& folder, int digits)
    : directory(folder)
    , digits(digits)
{
}

QString RunExporter::fileName(const char* stem, int frame, const char* suffix) const
{
    char name[64];
    std::snprintf(name, sizeof name, "%s_%0*d.%s", stem, digits, frame, suffix);
    return QString::fromLatin1(name);
}

bool RunExporter::writeFrame(const SPH& fluid, double time, bool withSurface)
{
    const QString prefix = directory + QLatin1Char('/');
    const QString vtpName = fileName("frame", frames, "vtp");
    const QMatrix4x4& frame = fluid.worldMatrix();
    if (!vtp.write(prefix + vtpName, fluid.particleStore(), frame)) {
        error = vtp.errorText();
        return false;
    }
    // A frame is all there or not at all: the files it did write go again.
    if (!particlePly.write(prefix + fileName("frame", frames, "ply"), fluid.particleStore(), frame)) {
        error = particlePly.errorText();
        QFile::remove(prefix + vtpName);
        return false;
    }
    if (withSurface
        && !surfacePly.write(prefix + fileName("surface", frames, "ply"), fluid.surfacePolygonizer(), frame)) {
        error = surfacePly.errorText();
        QFile::remove(prefix + vtpName);
        QFile::remove(prefix + fileName("frame", frames, "ply"));
        return false;
    }
    pvd.append(time, qPrintable(vtpName));
    ++frames;
    if (sinceIndex.isValid() && sinceIndex.elapsed() < indexIntervalMilliseconds)
        return true;
    return saveIndex();
}

bool RunExporter::finish()
{
    return !pvd.hasUnsaved() || saveIndex();
}

bool RunExporter::saveIndex()
{
    if (!pvd.save(directory + QLatin1Char('/') + QLatin1String(indexFileName))) {
        error = pvd.errorText();
        return false;
    }
    sinceIndex.start();
    return true;
}

void RunExporter::removeWrittenFiles()
{
    // The frame that failed may have left some of its files.
    QDir folder(directory);
    for (int k = 0; k <= frames; ++k) {
        folder.remove(fileName("frame", k, "vtp"));
        folder.remove(fileName("frame", k, "ply"));
        folder.remove(fileName("surface", k, "ply"));
    }
    folder.remove(QLatin1String(indexFileName));
    frames = 0;
}

bool RunExporter::isRunFile(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^(frame_[0-9]{6,}\\.(vtp|ply)|surface_[0-9]{6,}\\.ply|frames\\.pvd)$"));
    return pattern.match(name).hasMatch();
}
