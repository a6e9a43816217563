#ifndef LUMEQ_MESHREADER_H
#define LUMEQ_MESHREADER_H

#include "Geometry/TriangleMesh.h"

#include <QString>
#include <QStringList>

#include <functional>

// Reads a mesh file in any format Assimp reads into one closed, outward
// triangle mesh: every mesh of the file, placed by its node's transform,
// with vertices at the same position joined. A mesh that does not bound a
// solid is refused with one sentence that does not name the file, so that
// the caller can put the path in front of it.
class MeshReader
{
public:
    // Fills `mesh` and returns true, or returns false with `error` set and
    // `mesh` untouched.
    static bool read(const QString& path, TriangleMesh& mesh, QString& error);

    // The file extensions read, lower case without dots, sorted.
    static QStringList extensions();

    // Told how far each read has come: the file, and the share done, 0 when
    // it starts and 1 once when it ends (read or refused). A large mesh
    // takes seconds; the program shows progress from this.
    using Progress = std::function<void(const QString& path, double done)>;
    static void setProgress(Progress progress);

private:
    static Progress progress;
};

#endif
