/*
 * Tells a loop of links from a dangling one by asking stat, which follows links, before asking Qt.
 */
#include "Geometry/InputFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

QString InputFile::brokenLink(const QString& path)
{
    const QByteArray local = QFile::encodeName(path);
    struct stat target;
    if (::stat(local.constData(), &target) == 0)
        return QString();
    // errno is read right after stat, before another call can overwrite it.
    if (errno == ELOOP)
        return QStringLiteral("it is a symbolic link that leads round in a loop");
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("it is a symbolic link to %1, which does not exist").arg(info.symLinkTarget());
    return QString();
}
