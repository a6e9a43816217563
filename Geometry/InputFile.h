#ifndef LUMEQ_INPUTFILE_H
#define LUMEQ_INPUTFILE_H

#include <QString>

// Why a path the user named leads to no file, when a symbolic link is the
// cause: QFileInfo calls a loop of links and a link to nowhere alike
// missing, which sends the user looking for a file that is there.
class InputFile
{
public:
    // "it is a symbolic link that leads round in a loop", "it is a
    // symbolic link to /x/y, which does not exist", or empty when the path
    // is no link (or leads to a file).
    static QString brokenLink(const QString& path);
};

#endif
