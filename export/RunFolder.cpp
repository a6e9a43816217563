/*
 * Decides whether a run may use a folder and touches the disk only after the checks: a missing
 * path is created, an empty folder taken as it is, and a filled one loses its run files if
 * overwrite is set. Files go one by one, so a Failed result can leave some already removed.
 */
#include "export/RunFolder.h"

#include "export/RunExporter.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

RunFolder::Result RunFolder::prepare(const QString& path, bool overwrite, const QString& overwriteHint, QString& error)
{
    const QFileInfo info(path);
    // exists() follows links and is false for one whose target is missing; such a link must not
    // pass as a free path.
    if (!info.exists() && !info.isSymLink()) {
        if (!QDir().mkpath(path)) {
            error = QStringLiteral("cannot create the folder %1.").arg(path);
            return Result::Failed;
        }
        return Result::Ready;
    }
    if (!info.isDir()) {
        error = QStringLiteral("%1 is not a folder.").arg(path);
        return Result::Refused;
    }

    QDir folder(path);
    // Hidden and system entries count too, so a folder holding only a dot file is not empty.
    const QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (entries.isEmpty())
        return Result::Ready;
    if (!overwrite) {
        error = QStringLiteral("%1 is not empty; add %2 to replace the frames of an earlier run in it.")
                    .arg(path, overwriteHint);
        return Result::Refused;
    }
    // A link among the run's names is removed itself, so that no write
    // follows it elsewhere.
    for (const QString& name : entries) {
        if (!RunExporter::isRunFile(name))
            continue;
        const QFileInfo entry(folder.filePath(name));
        // isDir() follows links, so a link to a folder needs the second test to be removed like a
        // file.
        if (entry.isDir() && !entry.isSymLink()) {
            error = QStringLiteral("cannot replace %1: it is a folder.").arg(entry.filePath());
            return Result::Failed;
        }
        if (!folder.remove(name)) {
            error = QStringLiteral("cannot replace %1: it cannot be removed.").arg(entry.filePath());
            return Result::Failed;
        }
    }
    return Result::Ready;
}
