/*
 * Copies a triangle mesh into an Assimp scene held on the stack and hands that scene to an
 * exporter, which picks the file type from the format ID. Positions and corner indices are copied
 * in their existing order, so winding and shared vertices reach the exporter unchanged. The
 * export's result alone decides between success and an error text.
 */
#include "Geometry/MeshWriter.h"

#include <QFile>

#include <assimp/Exporter.hpp>
#include <assimp/scene.h>

bool MeshWriter::write(const TriangleMesh& mesh, const QString& path, const char* format, QString& error)
{
    // One mesh under the root node, with the one material that some
    // exporters insist on. The scene's destructor frees all of it.
    aiScene scene;
    scene.mRootNode = new aiNode();
    scene.mRootNode->mNumMeshes = 1;
    // Entries here index scene.mMeshes, so 0 names the mesh allocated below.
    scene.mRootNode->mMeshes = new unsigned int[1]{ 0 };
    scene.mNumMaterials = 1;
    scene.mMaterials = new aiMaterial*[1]{ new aiMaterial() };
    scene.mNumMeshes = 1;
    scene.mMeshes = new aiMesh*[1]{ new aiMesh() };

    aiMesh* out = scene.mMeshes[0];
    out->mMaterialIndex = 0;
    out->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    out->mNumVertices = unsigned(mesh.vertices.size());
    out->mVertices = new aiVector3D[mesh.vertices.size()];
    for (size_t v = 0; v < mesh.vertices.size(); ++v)
        out->mVertices[v] = aiVector3D(mesh.vertices[v].x(), mesh.vertices[v].y(), mesh.vertices[v].z());
    out->mNumFaces = unsigned(mesh.triangles.size());
    out->mFaces = new aiFace[mesh.triangles.size()];
    for (size_t t = 0; t < mesh.triangles.size(); ++t) {
        aiFace& face = out->mFaces[t];
        face.mNumIndices = 3;
        face.mIndices = new unsigned int[3]{ mesh.triangles[t][0], mesh.triangles[t][1], mesh.triangles[t][2] };
    }

    Assimp::Exporter exporter;
    const QByteArray localPath = QFile::encodeName(path);
    if (exporter.Export(&scene, format, localPath.constData()) != aiReturn_SUCCESS) {
        // `error` is written only here; after a success it still holds whatever the caller left in
        // it.
        error = QStringLiteral("the mesh could not be written: ") + QString::fromUtf8(exporter.GetErrorString());
        return false;
    }
    return true;
}
