/*
 * Converts between a comma-separated list of format names and a set of flags; parse() reads back
 * what names() writes, except for the empty set.
 */
#include "export/ExportFormats.h"

#include <QStringList>

bool ExportFormats::parse(const QString& text, ExportFormats& formats, QString& error)
{
    ExportFormats chosen;
    // Cleared because vtp and ply default to true: "vdb" alone would otherwise select all three.
    chosen.vtp = chosen.ply = chosen.vdb = false;
    // Empty parts are kept, so "vtp," and "vtp,,ply" both end in the empty-name error.
    const QStringList names = text.split(QLatin1Char(','));
    for (const QString& raw : names) {
        const QString name = raw.trimmed().toLower();
        if (name == QLatin1String("vtp")) {
            chosen.vtp = true;
        } else if (name == QLatin1String("ply")) {
            chosen.ply = true;
        } else if (name == QLatin1String("vdb")) {
            chosen.vdb = true;
        } else if (name.isEmpty()) {
            error = QStringLiteral("'%1' has an empty name in it; the formats are vtp, ply and vdb.").arg(text);
            return false;
        } else {
            error = QStringLiteral("there is no format '%1'; the formats are vtp, ply and vdb.").arg(raw.trimmed());
            return false;
        }
    }
    // Assigned only once every name has passed, so a failure leaves the caller's set unchanged.
    formats = chosen;
    return true;
}

QString ExportFormats::names() const
{
    QStringList list;
    if (vtp)
        list << QStringLiteral("vtp");
    if (ply)
        list << QStringLiteral("ply");
    if (vdb)
        list << QStringLiteral("vdb");
    return list.join(QLatin1Char(','));
}
