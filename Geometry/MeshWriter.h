#ifndef LUMEQ_MESHWRITER_H
#define LUMEQ_MESHWRITER_H

#include "Geometry/TriangleMesh.h"

#include <QString>

// Writes a triangle mesh with Assimp's exporters.
class MeshWriter
{
public:
    // `format` is an Assimp export format ID: "stlb" (binary STL), "stl"
    // (ASCII STL), "objnomtl" (OBJ without a material file), "plyb"
    // (binary PLY), "ply", "glb2", ... Returns false with one sentence in
    // `error` when the file cannot be written.
    static bool write(const TriangleMesh& mesh, const QString& path, const char* format, QString& error);
};

#endif
