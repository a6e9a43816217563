// Writes the meshes of the example scenes into a folder, in the formats the
// scenes load them from: make_example_meshes FOLDER
#include "Geometry/ExampleMeshes.h"
#include "Geometry/MeshWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>

// Exits with 2 for a bad command line or missing folder, 1 when a mesh cannot be written and 0
// once all are.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The program name is the first argument, so size 2 means one folder. A leading dash gives the
    // usage text; a folder named that way can be passed as ./-name.
    if (arguments.size() != 2 || arguments[1].startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: make_example_meshes FOLDER\n");
        return 2;
    }
    const QDir folder(arguments[1]);
    if (!folder.exists()) {
        std::fprintf(stderr, "make_example_meshes: %s: no such folder\n", qPrintable(arguments[1]));
        return 2;
    }

    const struct
    {
        const char* name;
        const char* format;
        // A function pointer, so each mesh is built only when its turn comes.
        TriangleMesh (*make)();
    } meshes[] = {
        { "bowl.stl", "stlb", ExampleMeshes::bowl },
        { "pillar.obj", "objnomtl", ExampleMeshes::pillar },
        { "hourglass.ply", "plyb", ExampleMeshes::hourglass },
    };
    for (const auto& entry : meshes) {
        const QString path = folder.filePath(QLatin1String(entry.name));
        QString error;
        // The first failure ends the run, leaving meshes written earlier in the folder.
        if (!MeshWriter::write(entry.make(), path, entry.format, error)) {
            std::fprintf(stderr, "make_example_meshes: %s: %s\n", qPrintable(path), qPrintable(error));
            return 1;
        }
        std::fprintf(stderr, "wrote %s\n", qPrintable(path));
    }
    return 0;
}
