/*
 * Turns a mesh file into one closed, outward triangle mesh, or into a sentence saying why it
 * cannot. The file is first checked without Assimp, then imported, validated and triangulated, and
 * its vertices are joined by position so that MeshTopology can find shared edges. The topology
 * then decides whether the surface bounds a solid and turns its triangles outwards. The work is
 * done on a local mesh that reaches the caller at the very end. A single static reporter serves
 * all reads and hears of the start, the stages and the end.
 */
#include "Geometry/MeshReader.h"

#include "Geometry/InputFile.h"
#include "Geometry/MeshTopology.h"

#include <QFile>
#include <QFileInfo>

#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <unordered_map>

namespace {

// Vertices are joined by their exact coordinates, with -0 taken as 0.
struct PositionKey
{
    std::uint32_t bits[3];
    // Equality and hash both work on the bit patterns, so equal keys are bound to hash alike.
    bool operator==(const PositionKey& other) const { return std::memcmp(bits, other.bits, sizeof bits) == 0; }
};

struct PositionHash
{
    size_t operator()(const PositionKey& key) const
    {
        std::uint64_t h = 1469598103934665603ull;
        for (std::uint32_t b : key.bits)
            h = (h ^ b) * 1099511628211ull;
        // Multiplication carries changes only towards higher bits, so the high bits are folded
        // down for tables that pick a bucket by the low ones.
        return size_t(h ^ (h >> 29));
    }
};

PositionKey keyOf(const aiVector3D& v)
{
    PositionKey key;
    // Adding 0 turns -0 into +0 and leaves other values alone. Otherwise two corners at the same
    // place could get different keys, and a closed surface would appear split there.
    const float coordinates[3] = { v.x + 0.0f, v.y + 0.0f, v.z + 0.0f };
    std::memcpy(key.bits, coordinates, sizeof key.bits);
    return key;
}

// Noun and verb are passed together so that both agree with the number: "1 edge belongs", "3 edges
// belong".
QString plural(qint64 n, const char* one, const char* many)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

// Assimp's messages may quote the path; the caller names the file itself.
QString withoutPath(QString message, const QString& path)
{
    const QFileInfo info(path);
    // The longest form goes first: replacing the bare file name earlier would break up the full
    // path and leave its folders in the message.
    const QString names[] = { info.absoluteFilePath(), path, info.fileName() };
    for (const QString& name : names) {
        // Replacing an empty string would insert the words between all the characters.
        if (name.isEmpty())
            continue;
        // The quoted form goes first, so that the quotation marks disappear with the name.
        message.replace(QLatin1Char('"') + name + QLatin1Char('"'), QLatin1String("the file"));
        message.replace(name, QLatin1String("the file"));
    }
    // Trimmed before the first line is taken, or a leading line break would make that line empty.
    message = message.trimmed();
    // The first line is what went wrong; a long one is cut, so that the
    // whole line about the file stays readable.
    message = message.section(QLatin1Char('\n'), 0, 0).trimmed();
    const int longest = 120;
    if (message.size() > longest)
        message = message.left(longest - 1).trimmed() + QChar(0x2026);
    // The ellipsis of a cut message is a single different character, so it survives while ordinary
    // full stops go.
    while (message.endsWith(QLatin1Char('.')))
        message.chop(1);
    return message;
}

// The formats most meshes come in, named in messages; the rest are counted.
const char* const commonFormats[] = { "obj", "ply", "stl", "gltf", "glb", "off", "3ds", "dae", "fbx" };

QString formatsRead()
{
    QStringList named;
    for (const char* format : commonFormats)
        named << QLatin1String(format);
    // The count is right as long as each format named above is also among extensions().
    const int others = MeshReader::extensions().size() - int(std::size(commonFormats));
    return named.join(QStringLiteral(", ")) + QStringLiteral(" and %1 more that Assimp reads").arg(others);
}

// Assimp's reports of its own progress, as the first part of a read.
class ImportProgress : public Assimp::ProgressHandler
{
public:
    // The reporter is held by reference, so it must outlive this object; read() passes the static
    // one.
    ImportProgress(const QString& path, const MeshReader::Progress& tell, double share)
        : path(path)
        , tell(tell)
        , share(share)
    {
    }
    // Scales Assimp's fraction into this part of the read: with a share of 0.7, a report of 0.5 is
    // passed on as 0.35. Values outside 0 to 1, and NaN, are ignored.
    bool Update(float percentage) override
    {
        // Post-processing starts its count again; progress never goes back.
        if (tell && percentage >= 0.0f && percentage <= 1.0f && share * double(percentage) > furthest) {
            furthest = share * double(percentage);
            tell(path, furthest);
        }
        // True lets the import carry on; false would ask Assimp to stop.
        return true;
    }

private:
    QString path;
    const MeshReader::Progress& tell;
    double share;
    double furthest = 0.0;
};

// Runs before triangulation, so a polygon with more than three corners counts too. Files holding
// just points or lines give false.
bool hasTriangle(const aiScene* scene)
{
    for (unsigned int m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        for (unsigned int f = 0; f < mesh->mNumFaces; ++f)
            if (mesh->mFaces[f].mNumIndices >= 3)
                return true;
    }
    return false;
}

// Every triangle of every mesh, with vertices joined by position.
// Triangles that lose a corner in the joining have no area and no
// edges of their own, so they are left out.
bool collect(const aiScene* scene, TriangleMesh& mesh, QString& error)
{
    // One table serves all the meshes of the scene, so parts stored separately are joined where
    // their borders coincide.
    std::unordered_map<PositionKey, unsigned int, PositionHash> indexOf;
    for (unsigned int m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* source = scene->mMeshes[m];
        // Maps this mesh's own vertex numbers to the joined ones.
        std::vector<unsigned int> joined(source->mNumVertices);
        for (unsigned int v = 0; v < source->mNumVertices; ++v) {
            const aiVector3D& p = source->mVertices[v];
            // A NaN or infinity would spread into the bounding box and the volumes that later
            // checks compare.
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                error = QStringLiteral("the mesh has a vertex whose coordinates are not finite numbers");
                return false;
            }
            // emplace() leaves an existing entry alone, so the new index is used just for a new
            // position and `inserted.first` is right either way.
            const auto inserted = indexOf.emplace(keyOf(p), unsigned(mesh.vertices.size()));
            if (inserted.second)
                mesh.vertices.emplace_back(p.x + 0.0f, p.y + 0.0f, p.z + 0.0f);
            joined[v] = inserted.first->second;
        }
        for (unsigned int f = 0; f < source->mNumFaces; ++f) {
            const aiFace& face = source->mFaces[f];
            // Triangulation leaves points and lines as faces of one or two corners, and they bound
            // nothing.
            if (face.mNumIndices != 3)
                continue;
            const TriangleMesh::Triangle t = { joined[face.mIndices[0]], joined[face.mIndices[1]],
                                               joined[face.mIndices[2]] };
            if (t[0] != t[1] && t[1] != t[2] && t[2] != t[0])
                mesh.triangles.push_back(t);
        }
    }
    // Still possible after hasTriangle(): a lone triangle with two corners at the same position
    // has been dropped by now.
    if (mesh.triangles.empty()) {
        error = QStringLiteral("the file holds no triangles");
        return false;
    }
    return true;
}

// The solid checks: closed, orientable, and every piece with volume.
bool orient(TriangleMesh& mesh, QString& error)
{
    // Built once and used throughout: turning a triangle swaps two of its corners but moves no
    // triangle in the list, so the piece numbers stay valid.
    const MeshTopology topology(mesh);
    if (!topology.isClosed()) {
        const int single = topology.edgesWithOneTriangle();
        const int crowded = topology.edgesWithMoreThanTwoTriangles();
        error = QStringLiteral("the mesh is not closed: ");
        if (crowded == 0)
            error += plural(single, "edge belongs", "edges belong") + QStringLiteral(" to only one triangle");
        else if (single == 0)
            error += plural(crowded, "edge belongs", "edges belong") + QStringLiteral(" to more than two triangles");
        else
            error += plural(single, "edge belongs", "edges belong") + QStringLiteral(" to only one triangle and ")
                     + QString::number(crowded) + QStringLiteral(" to more than two");
        return false;
    }
    if (!topology.isOrientable()) {
        error = QStringLiteral("the mesh's surface crosses itself and cannot be given an inside and an outside");
        return false;
    }
    topology.orientOutward(mesh);

    // A piece without volume is a doubled sheet: no ray can tell its sides.
    const BoundingBox box = mesh.boundingBox();
    double extent = 0.0;
    for (int a = 0; a < 3; ++a)
        extent = std::max(extent, double(box.max()[a]) - double(box.min()[a]));
    // The limit grows with the cube of the longest box side, so scaling a mesh does not change the
    // verdict. A mesh 2 units across needs more than 8e-9 per piece.
    const double smallest = 1e-9 * extent * extent * extent;
    const std::vector<double> volumes = topology.pieceVolumes(mesh);
    int flat = 0;
    // Cavities have negative volume, hence the magnitude; the negated test also counts NaN as
    // flat.
    for (double v : volumes)
        if (!(std::fabs(v) > smallest))
            ++flat;
    if (flat == int(volumes.size())) {
        error = QStringLiteral("the mesh has zero volume");
        return false;
    }
    // One flat piece among three reads "1 piece of the mesh's 3 separate pieces has zero volume".
    if (flat > 0) {
        error = plural(flat, "piece", "pieces") + QStringLiteral(" of the mesh's ") + QString::number(volumes.size())
                + QStringLiteral(" separate pieces ") + QLatin1String(flat == 1 ? "has" : "have")
                + QStringLiteral(" zero volume");
        return false;
    }
    return true;
}

} // namespace

MeshReader::Progress MeshReader::progress;

// Replaces the reporter for later reads; an empty function turns reporting off.
void MeshReader::setProgress(Progress reporter)
{
    progress = std::move(reporter);
}

QStringList MeshReader::extensions()
{
    const Assimp::Importer importer;
    std::string list;
    importer.GetExtensionList(list);
    QStringList extensions;
    // Assimp gives one string such as "*.3ds;*.obj", which becomes "3ds" and "obj".
    for (const QString& pattern : QString::fromStdString(list).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QString extension = pattern.trimmed();
        if (extension.startsWith(QLatin1String("*.")))
            extension.remove(0, 2);
        extensions << extension.toLower();
    }
    extensions.sort();
    extensions.removeDuplicates();
    return extensions;
}

// The checks run from cheap to costly, and each failure returns its own sentence.
bool MeshReader::read(const QString& path, TriangleMesh& mesh, QString& error)
{
    // Whatever the outcome, the read ends for whoever shows progress.
    struct Done
    {
        // The destructor runs on every return below, so refusals report 1 as well.
        const QString& path;
        ~Done()
        {
            if (progress)
                progress(path, 1.0);
        }
    } done { path };
    if (progress)
        progress(path, 0.0);

    // The file itself: checked here, so that the messages are ours.
    const QFileInfo info(path);
    // exists() follows links, so a link whose target is gone ends up here too.
    if (!info.exists()) {
        const QString link = InputFile::brokenLink(path);
        error = link.isEmpty() ? QStringLiteral("the file does not exist") : link;
        return false;
    }
    if (info.isDir()) {
        error = QStringLiteral("it is a folder, not a mesh file");
        return false;
    }
    // Asked before opening, since opening a pipe could wait for a writer.
    if (!info.isFile()) {
        error = QStringLiteral("it is not a regular file");
        return false;
    }
    QFile file(path);
    // Opened just to learn whether it can be read and how long it is; Assimp opens the path
    // itself.
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("the file cannot be read: ") + file.errorString();
        return false;
    }
    const qint64 size = file.size();
    file.close();
    if (size == 0) {
        error = QStringLiteral("the file is empty");
        return false;
    }

    Assimp::Importer importer;
    // The suffix is what follows the last dot, so "part.v2.OBJ" gives "obj".
    const QString extension = info.suffix().toLower();
    if (extension.isEmpty() || !importer.IsExtensionSupported(("." + extension).toStdString())) {
        if (extension.isEmpty())
            error = QStringLiteral("the file name has no extension to tell its format; the mesh formats read are ");
        else
            error = QStringLiteral("'.") + extension + QStringLiteral("' is not a mesh format that can be read; "
                                                                    "the formats read are ");
        error += formatsRead();
        return false;
    }

    // Import without post-processing first: the validation step would call
    // a file without faces malformed rather than empty.
    const QByteArray localPath = QFile::encodeName(path);
    // Assimp's part is most of the time a read takes.
    importer.SetProgressHandler(new ImportProgress(path, progress, 0.7));
    // The importer owns both the handler and the scene, so neither is deleted here and the scene
    // is usable only while `importer` lives.
    const aiScene* scene = importer.ReadFile(localPath.constData(), 0);
    const QString format = extension.toUpper();
    if (!scene) {
        error = QStringLiteral("the file is not a valid ") + format + QStringLiteral(" mesh: ")
                + withoutPath(QString::fromUtf8(importer.GetErrorString()), path);
        return false;
    }
    if (!hasTriangle(scene)) {
        error = QStringLiteral("the file holds no triangles");
        return false;
    }
    // A failed step returns null, so the second pass needs the test. That pass splits polygons
    // into triangles and applies the node transforms to the vertices, which lets collect() ignore
    // the node tree.
    scene = importer.ApplyPostProcessing(aiProcess_ValidateDataStructure);
    if (scene)
        scene = importer.ApplyPostProcessing(aiProcess_Triangulate | aiProcess_JoinIdenticalVertices
                                             | aiProcess_PreTransformVertices | aiProcess_DropNormals);
    if (!scene) {
        error = QStringLiteral("the file is not a valid ") + format + QStringLiteral(" mesh: ")
                + withoutPath(QString::fromUtf8(importer.GetErrorString()), path);
        return false;
    }

    TriangleMesh result;
    if (!collect(scene, result, error))
        return false;
    if (progress)
        progress(path, 0.8);
    if (!orient(result, error))
        return false;
    // Reached only when all checks have passed, so a refused file leaves the caller's mesh as it
    // was.
    mesh = std::move(result);
    return true;
}
