/*
 * Writes mesh files into temporary folders, reads them back with MeshReader, and checks either the
 * refusal message or the mesh that comes out. The broken files are written by hand as text or raw
 * bytes, so that no exporter can mend them first. The files meant to be accepted come from the
 * same OBJ helper, from MeshWriter, from Assimp's exporter, or from the examples folder of the
 * source tree. Accepted meshes are judged by volume, by counts, box or topology, and by the way
 * their faces point. The last test leaves the reader aside and checks the example meshes
 * themselves.
 */
#include "Geometry/ExampleMeshes.h"
#include "Geometry/MeshBuilder.h"
#include "Geometry/MeshReader.h"
#include "Geometry/MeshTopology.h"
#include "Geometry/MeshWriter.h"
#include "tests/geometry/MeshCases.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <assimp/Exporter.hpp>
#include <assimp/scene.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <random>

namespace {

// Plain-text OBJ, written by hand so that the reader meets a file no
// exporter tidied up.
void writeObj(const QString& path, const TriangleMesh& mesh)
{
    QFile file(path);
    // A failed ASSERT in a void helper leaves the helper, not the test that called it, so the test
    // runs on and fails again at the read.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream out(&file);
    // Nine significant digits are enough to bring any float back exactly, so vertices that were
    // equal or distinct in memory stay so in the file.
    out.setRealNumberPrecision(9);
    for (const QVector3D& v : mesh.vertices)
        out << "v " << v.x() << ' ' << v.y() << ' ' << v.z() << '\n';
    // OBJ counts vertices from 1, the mesh from 0: triangle (0, 1, 2) is written as "f 1 2 3".
    for (const TriangleMesh::Triangle& t : mesh.triangles)
        out << "f " << t[0] + 1 << ' ' << t[1] + 1 << ' ' << t[2] + 1 << '\n';
}

// Puts the bytes in the file exactly as given, without the text mode of writeObj. The file is
// closed when the helper returns, so the reader that follows finds it complete.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Works on its own copy of the mesh and keeps the vertices, so the other triangles' indices stay
// valid. The index must be below the triangle count, since erase does not check it.
TriangleMesh withoutTriangle(TriangleMesh mesh, size_t removed)
{
    mesh.triangles.erase(mesh.triangles.begin() + long(removed));
    return mesh;
}

// The volume and triangle count of a mesh and the same after a read agree.
void expectSameSolid(const TriangleMesh& read, const TriangleMesh& made, double tolerance)
{
    // Equal counts show that nothing was dropped or split. The vertex count agrees only if the
    // reader joined corners at one position into the same vertices that the made mesh has.
    EXPECT_EQ(read.triangles.size(), made.triangles.size());
    EXPECT_EQ(read.vertices.size(), made.vertices.size());
    // The tolerance is a share of the made volume, which must therefore be positive: 1e-5 on a
    // volume of 0.2 allows an error of 2e-6.
    EXPECT_NEAR(read.signedVolume(), made.signedVolume(), tolerance * made.signedVolume());
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(read.boundingBox().min()[a], made.boundingBox().min()[a], 1e-6f) << "axis " << a;
        EXPECT_NEAR(read.boundingBox().max()[a], made.boundingBox().max()[a], 1e-6f) << "axis " << a;
    }
}

// One file that has to be refused. The function creates whatever should stand at the path, which
// may be a folder, a pipe or nothing at all.
struct ErrorCase
{
    const char* name;
    // The extension matters, since the reader goes by it. The whole name must also not occur in
    // the expected message, because the test checks that the message leaves it out.
    const char* file;
    std::function<void(const QString& path)> make;
    const char* expected;   // the whole message, or its start when it ends in "..."
};

} // namespace

TEST(MeshReader, RefusesWhatIsNotAClosedSolidWithOneSentence)
{
    const ErrorCase cases[] = {
        { "missing", "absent.obj", [](const QString&) {}, "the file does not exist" },
        { "folder", "folder.stl", [](const QString& path) { QDir().mkpath(path); }, "it is a folder, not a mesh file" },
        { "fifo", "pipe.obj", [](const QString& path) { mkfifo(QFile::encodeName(path).constData(), 0600); },
          "it is not a regular file" },
        { "empty", "empty.stl", [](const QString& path) { writeBytes(path, QByteArray()); }, "the file is empty" },
        { "garbage", "garbage.stl",
          [](const QString& path) {
              // The fixed seed gives the same 1000 bytes on each run, so a failure can be
              // repeated.
              std::mt19937 generator(4);
              QByteArray bytes;
              for (int i = 0; i < 1000; ++i)
                  bytes.append(char(generator() & 0xFF));
              writeBytes(path, bytes);
          },
          "the file is not a valid STL mesh: ..." },
        { "unknown extension", "shape.xyz", [](const QString& path) { writeObj(path, MeshBuilder::cube(1)); },
          "'.xyz' is not a mesh format that can be read; the formats read are ..." },
        { "no extension", "shape", [](const QString& path) { writeObj(path, MeshBuilder::cube(1)); },
          "the file name has no extension to tell its format; the mesh formats read are ..." },
        { "only vertices", "points.obj", [](const QString& path) { writeBytes(path, "v 0 0 0\nv 1 0 0\nv 0 1 0\n"); },
          "the file holds no triangles" },
        { "only a line", "line.obj", [](const QString& path) { writeBytes(path, "v 0 0 0\nv 1 0 0\nl 1 2\n"); },
          "the file holds no triangles" },
        // Taking one triangle out opens its three edges.
        { "one triangle missing", "open.obj",
          [](const QString& path) { writeObj(path, withoutTriangle(MeshBuilder::cube(2), 5)); },
          "the mesh is not closed: 3 edges belong to only one triangle" },
        // A lone triangle is all rim.
        { "one triangle", "triangle.obj",
          [](const QString& path) { writeBytes(path, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"); },
          "the mesh is not closed: 3 edges belong to only one triangle" },
        { "two cubes on an edge", "crowded.obj",
          [](const QString& path) {
              // The first cube ends at x = y = 0.5 and the moved one begins there, so they share
              // the upright edge from z = -0.5 to 0.5. Two triangles of each cube meet on it,
              // which makes four on one edge, while the other edges keep their two.
              writeObj(path, joined(MeshBuilder::cube(1), transformed(MeshBuilder::cube(1), 1.0f, QVector3D(1, 1, 0))));
          },
          "the mesh is not closed: 1 edge belongs to more than two triangles" },
        // Two tetrahedra on one face, the face kept as a wall between them:
        // its three edges have three triangles each.
        { "wall inside a solid", "wall.obj",
          [](const QString& path) {
              // Vertices 1 to 3 form the wall, 4 is the tip above and 5 the tip below. Edge 1-2,
              // for one, is used by the faces "1 2 3", "4 1 2" and "5 2 1".
              writeBytes(path, "v 1 0 0\nv -0.5 0.866 0\nv -0.5 -0.866 0\nv 0 0 1\nv 0 0 -1\n"
                               "f 1 2 3\nf 4 1 2\nf 4 2 3\nf 4 3 1\nf 5 2 1\nf 5 3 2\nf 5 1 3\n");
          },
          "the mesh is not closed: 3 edges belong to more than two triangles" },
        // Both sides of one triangle: closed, but flat.
        { "doubled triangle", "flat.obj",
          [](const QString& path) { writeBytes(path, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 3 2\n"); },
          "the mesh has zero volume" },
        { "cube and doubled triangle", "flatpiece.obj",
          [](const QString& path) {
              TriangleMesh mesh = MeshBuilder::cube(1);
              // Taken before the insert, so that n is the index the first added vertex will get.
              const unsigned int n = unsigned(mesh.vertices.size());
              mesh.vertices.insert(mesh.vertices.end(), { { 2, 0, 0 }, { 3, 0, 0 }, { 2, 1, 0 } });
              // The same three corners in both directions: each edge has its two triangles, but
              // the volumes cancel. At x = 2 and beyond, the piece does not touch the cube, so it
              // has to be found as a second piece although the whole mesh has a volume of 1.
              mesh.triangles.push_back({ n, n + 1, n + 2 });
              mesh.triangles.push_back({ n, n + 2, n + 1 });
              writeObj(path, mesh);
          },
          "1 piece of the mesh's 2 separate pieces has zero volume" },
        { "not a number", "nan.obj",
          [](const QString& path) {
              // The four faces close a tetrahedron, so the bad coordinate is the one thing left to
              // refuse.
              writeBytes(path, "v nan 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 3 4\nf 1 4 2\nf 2 4 3\n");
          },
          "the mesh has a vertex whose coordinates are not finite numbers" },
        { "projective plane", "plane.obj",
          [](const QString& path) {
              // Six vertices, 15 edges and ten triangles, with exactly two triangles on each edge,
              // so the count of triangles per edge finds nothing wrong. The surface has one side
              // only: however the triangles are turned, some neighbours disagree, and the refusal
              // has to come from the attempt to orient them.
              writeBytes(path, "v 1 0 0\nv 0 1 0\nv 0 0 1\nv -1 0.2 0\nv 0 -1 0.3\nv 0.1 0 -1\n"
                               "f 1 2 3\nf 1 3 4\nf 1 4 5\nf 1 5 6\nf 1 2 6\n"
                               "f 2 3 5\nf 2 4 5\nf 2 4 6\nf 3 4 6\nf 3 5 6\n");
          },
          "the mesh's surface crosses itself and cannot be given an inside and an outside" },
    };
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QLatin1String(c.file));
        c.make(path);
        TriangleMesh mesh;
        // A recognisable vertex to start with, so that a reader that clears or fills the mesh
        // before refusing the file is caught below.
        mesh.vertices = { { 1, 2, 3 } };
        QString error;
        EXPECT_FALSE(MeshReader::read(path, mesh, error));
        const QString expected = QLatin1String(c.expected);
        // The three dots are cut off and the rest is compared as a prefix, for messages whose
        // ending this table does not pin down.
        if (expected.endsWith(QLatin1String("...")))
            EXPECT_TRUE(error.startsWith(expected.chopped(3))) << qPrintable(error);
        else
            EXPECT_EQ(error, expected);
        // The message has to read well after a path that the caller puts in front, so it neither
        // repeats the file name nor breaks the line.
        EXPECT_FALSE(error.contains(QLatin1String(c.file))) << qPrintable(error);
        EXPECT_FALSE(error.contains(QLatin1Char('\n'))) << qPrintable(error);
        // A refused file leaves the mesh as it was.
        ASSERT_EQ(mesh.vertices.size(), 1u);
        EXPECT_TRUE(mesh.triangles.empty());
    }
}

TEST(MeshReader, NamesTheFormatsItReads)
{
    QString error;
    TriangleMesh mesh;
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("shape.xyz"));
    writeObj(path, MeshBuilder::cube(1));
    ASSERT_FALSE(MeshReader::read(path, mesh, error));
    // The list of extensions and the refusal message are checked together, so a common format has
    // to appear in both.
    for (const char* format : { "obj", "ply", "stl", "gltf", "glb", "off", "3ds", "dae", "fbx" }) {
        EXPECT_TRUE(MeshReader::extensions().contains(QLatin1String(format))) << format;
        EXPECT_TRUE(error.contains(QLatin1String(format))) << format;
    }
}

TEST(MeshReader, MessagesStayShort)
{
    // A message names the common formats and counts the rest, so that with
    // the path in front of it the line still fits a terminal or two.
    const QTemporaryDir folder;
    // An unknown extension and a missing one lead to different messages, and both have to keep
    // within the limit.
    for (const char* name : { "shape.xyz", "shape" }) {
        const QString path = folder.filePath(QLatin1String(name));
        writeObj(path, MeshBuilder::cube(1));
        TriangleMesh mesh;
        QString error;
        ASSERT_FALSE(MeshReader::read(path, mesh, error));
        EXPECT_LE(error.size(), 200) << qPrintable(error);
        EXPECT_TRUE(error.contains(QStringLiteral("more that Assimp reads"))) << qPrintable(error);
    }
}

TEST(MeshReader, BrokenLinksAreNamedAsSuch)
{
    const QTemporaryDir folder;
    const QString loop = folder.filePath(QStringLiteral("loop.stl"));
    const QString other = folder.filePath(QStringLiteral("other.stl"));
    // The first argument is the target, the second the link to create. This link points at a name
    // that does not exist yet, and the next one closes the circle.
    ASSERT_TRUE(QFile::link(other, loop));
    ASSERT_TRUE(QFile::link(loop, other));
    const QString dangling = folder.filePath(QStringLiteral("dangling.stl"));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("gone.stl")), dangling));

    TriangleMesh mesh;
    QString error;
    EXPECT_FALSE(MeshReader::read(loop, mesh, error));
    EXPECT_EQ(error, QStringLiteral("it is a symbolic link that leads round in a loop"));
    EXPECT_FALSE(MeshReader::read(dangling, mesh, error));
    // The message names the target in full, as it was given when the link was made.
    EXPECT_EQ(error, QStringLiteral("it is a symbolic link to %1, which does not exist")
                         .arg(folder.filePath(QStringLiteral("gone.stl"))));
}

TEST(MeshReader, ReportsProgressFromStartToEnd)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("cube.obj"));
    writeObj(path, MeshBuilder::cube(1));
    const QString absent = folder.filePath(QStringLiteral("absent.obj"));
    std::vector<double> read, refused;
    // The callback sorts the values by path, so that the two reads below can be judged apart. It
    // holds references to local variables.
    MeshReader::setProgress([&](const QString& file, double done) { (file == path ? read : refused).push_back(done); });
    TriangleMesh mesh;
    QString error;
    EXPECT_TRUE(MeshReader::read(path, mesh, error)) << qPrintable(error);
    EXPECT_FALSE(MeshReader::read(absent, mesh, error));
    // Has to come before this function returns, or a later read would call into variables that are
    // gone. No ASSERT stands between setting and clearing, so no early return can skip it.
    MeshReader::setProgress({});

    // From 0 up to 1, which comes once, at the end; a refused read ends too.
    ASSERT_GE(read.size(), 3u);
    EXPECT_EQ(read.front(), 0.0);
    EXPECT_EQ(read.back(), 1.0);
    // Compared exactly: a value that only rounds to 1 does not count as the end, and a second 1.0
    // would be an error. Equal values below 1 may repeat, as is_sorted allows them.
    EXPECT_EQ(std::count(read.begin(), read.end(), 1.0), 1);
    EXPECT_TRUE(std::is_sorted(read.begin(), read.end()));
    EXPECT_EQ(refused, (std::vector<double> { 0.0, 1.0 }));
}

TEST(MeshReader, UnreadableFileIsRefused)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads files without read permission";
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("locked.obj"));
    writeObj(path, MeshBuilder::cube(1));
    // Takes away all permissions. The folder can still delete the file at the end, since that
    // depends on the rights of the folder.
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0), 0);
    TriangleMesh mesh;
    QString error;
    EXPECT_FALSE(MeshReader::read(path, mesh, error));
    EXPECT_TRUE(error.startsWith(QLatin1String("the file cannot be read: "))) << qPrintable(error);
}

TEST(MeshReader, MendsTurnedTrianglesAndInsideOutMeshes)
{
    // A cube of side 1 centred on the origin, so its volume is 1 and the centre used below is the
    // zero vector.
    const TriangleMesh cube = MeshBuilder::cube(3);
    const QTemporaryDir folder;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 generator(seed);
        TriangleMesh mixed = cube;
        // Seed 6 turns all: the cube inside out.
        for (TriangleMesh::Triangle& t : mixed.triangles)
            if (seed == 6 || generator() % 3 == 0)
                std::swap(t[1], t[2]);
        const QString path = folder.filePath(QStringLiteral("mixed%1.obj").arg(seed));
        writeObj(path, mixed);
        TriangleMesh read;
        QString error;
        ASSERT_TRUE(MeshReader::read(path, read, error)) << qPrintable(error);
        // The sign matters: a cube left inside out would give -1, and one with some triangles
        // still turned would give less than 1.
        EXPECT_NEAR(read.signedVolume(), 1.0, 1e-6) << "seed " << seed;
        // Every face points away from the centre.
        for (size_t t = 0; t < read.triangles.size(); ++t) {
            const TriangleMesh::Triangle& tri = read.triangles[t];
            // Seen from the origin, the centroid itself is the outward direction. On the face x =
            // 0.5 an outward normal (a, 0, 0) gives 0.5 * a, which is positive, and a turned
            // triangle gives the negative.
            const QVector3D centroid = (read.vertices[tri[0]] + read.vertices[tri[1]] + read.vertices[tri[2]]) / 3.0f;
            ASSERT_GT(QVector3D::dotProduct(read.areaNormal(t), centroid), 0.0f) << "seed " << seed << " triangle " << t;
        }
    }
}

TEST(MeshReader, JoinsVerticesThatOnlyShareAPosition)
{
    // Binary STL stores three corners per facet and no shared vertices.
    const TriangleMesh sphere = MeshBuilder::sphere(12, 24);
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("sphere.stl"));
    QString error;
    ASSERT_TRUE(MeshWriter::write(sphere, path, "stlb", error)) << qPrintable(error);
    // Binary STL has an 80-byte header and a 4-byte count, then 50 bytes per facet: twelve floats
    // and a 2-byte field. The size proves that the binary form was written and not the text form.
    EXPECT_EQ(QFileInfo(path).size(), qint64(84 + 50 * sphere.triangles.size()));
    TriangleMesh read;
    ASSERT_TRUE(MeshReader::read(path, read, error)) << qPrintable(error);
    // The vertex count is the point here: without joining, the read mesh would have three vertices
    // per triangle.
    expectSameSolid(read, sphere, 1e-9);
    EXPECT_TRUE(MeshTopology(read).isClosed());
}

TEST(MeshReader, MergesEveryMeshOfTheFilePlacedByItsNode)
{
    // One cube mesh used by two nodes, moved to x = -2 and x = +2, and a
    // second mesh (a smaller cube) at the root: three solids in one file.
    aiScene scene;
    // The scene deletes its nodes, meshes, materials and their arrays when it goes out of scope,
    // so everything hung into it has to come from new or new[].
    scene.mRootNode = new aiNode();
    scene.mNumMaterials = 1;
    // Meshes refer to a material by index, 0 unless set, so one has to exist.
    scene.mMaterials = new aiMaterial*[1]{ new aiMaterial() };
    const TriangleMesh shapes[2] = { MeshBuilder::cube(1), transformed(MeshBuilder::cube(1), 0.5f, QVector3D(0, 3, 0)) };
    scene.mNumMeshes = 2;
    scene.mMeshes = new aiMesh*[2];
    for (int m = 0; m < 2; ++m) {
        aiMesh* mesh = scene.mMeshes[m] = new aiMesh();
        mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
        mesh->mNumVertices = unsigned(shapes[m].vertices.size());
        mesh->mVertices = new aiVector3D[mesh->mNumVertices];
        for (unsigned v = 0; v < mesh->mNumVertices; ++v)
            mesh->mVertices[v] = aiVector3D(shapes[m].vertices[v].x(), shapes[m].vertices[v].y(), shapes[m].vertices[v].z());
        mesh->mNumFaces = unsigned(shapes[m].triangles.size());
        mesh->mFaces = new aiFace[mesh->mNumFaces];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            mesh->mFaces[f].mNumIndices = 3;
            mesh->mFaces[f].mIndices = new unsigned[3]{ shapes[m].triangles[f][0], shapes[m].triangles[f][1],
                                                        shapes[m].triangles[f][2] };
        }
    }
    scene.mRootNode->mNumMeshes = 1;
    // The root shows mesh 1, the small cube, while both children below show mesh 0.
    scene.mRootNode->mMeshes = new unsigned[1]{ 1 };
    scene.mRootNode->mNumChildren = 2;
    scene.mRootNode->mChildren = new aiNode*[2];
    for (int c = 0; c < 2; ++c) {
        aiNode* child = scene.mRootNode->mChildren[c] = new aiNode();
        child->mParent = scene.mRootNode;
        child->mNumMeshes = 1;
        child->mMeshes = new unsigned[1]{ 0 };
        // Translation writes its result into the second argument, the child's own matrix. The
        // vertices of mesh 0 stay around the origin, so a reader that ignored the nodes would put
        // both cubes in the same place.
        aiMatrix4x4::Translation(aiVector3D(c == 0 ? -2.0f : 2.0f, 0, 0), child->mTransformation);
    }
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("three.glb"));
    Assimp::Exporter exporter;
    ASSERT_EQ(exporter.Export(&scene, "glb2", QFile::encodeName(path).constData()), aiReturn_SUCCESS)
        << exporter.GetErrorString();

    TriangleMesh read;
    QString error;
    ASSERT_TRUE(MeshReader::read(path, read, error)) << qPrintable(error);
    // Twelve triangles for each of the three cubes.
    EXPECT_EQ(read.triangles.size(), 36u);
    EXPECT_EQ(MeshTopology(read).pieceCount(), 3u);
    // Two unit cubes and one of side 0.5.
    EXPECT_NEAR(read.signedVolume(), 2.125, 1e-6);
    const BoundingBox box = read.boundingBox();
    // The outer faces of the moved cubes: 2 + 0.5 on either side. The small cube sets the top, at
    // 3 + 0.25.
    EXPECT_NEAR(box.min().x(), -2.5f, 1e-6f);
    EXPECT_NEAR(box.max().x(), 2.5f, 1e-6f);
    EXPECT_NEAR(box.max().y(), 3.25f, 1e-6f);
}

TEST(MeshReader, ReadsBackEveryFormatItWritesOften)
{
    const TriangleMesh hourglass = ExampleMeshes::hourglass();
    // The format picks what the writer produces, while the reader gets the path alone. Binary and
    // text STL share one extension, as do the two kinds of PLY, so the reader has to tell them
    // apart by content.
    const struct
    {
        const char* format;
        const char* file;
        double tolerance;   // on the volume: text formats round coordinates
    } formats[] = {
        { "stlb", "binary.stl", 1e-9 }, { "stl", "text.stl", 1e-5 },   { "objnomtl", "shape.obj", 1e-5 },
        { "plyb", "binary.ply", 1e-9 }, { "ply", "text.ply", 1e-5 },   { "glb2", "shape.glb", 1e-9 },
        { "gltf2", "shape.gltf", 1e-9 }, { "collada", "shape.dae", 1e-5 },
    };
    const QTemporaryDir folder;
    for (const auto& f : formats) {
        SCOPED_TRACE(f.format);
        const QString path = folder.filePath(QLatin1String(f.file));
        QString error;
        ASSERT_TRUE(MeshWriter::write(hourglass, path, f.format, error)) << qPrintable(error);
        TriangleMesh read;
        ASSERT_TRUE(MeshReader::read(path, read, error)) << qPrintable(error);
        expectSameSolid(read, hourglass, f.tolerance);
    }
}

TEST(MeshReader, ExampleFilesHoldTheExampleMeshes)
{
    // The files in examples/ are what the tool writes today.
    const struct
    {
        const char* file;
        // A function and not a mesh, so that each example is built when its turn comes.
        TriangleMesh (*make)();
        double tolerance;
    } examples[] = {
        { "bowl.stl", ExampleMeshes::bowl, 1e-9 },
        { "pillar.obj", ExampleMeshes::pillar, 1e-6 },
        { "hourglass.ply", ExampleMeshes::hourglass, 1e-9 },
    };
    for (const auto& example : examples) {
        SCOPED_TRACE(example.file);
        TriangleMesh read;
        QString error;
        // LUMEQ_SOURCE_DIR has to be a string literal, as it is joined to the one after it. If an
        // example mesh changes its shape, the stored file has to be written again or this
        // comparison fails.
        ASSERT_TRUE(MeshReader::read(QStringLiteral(LUMEQ_SOURCE_DIR "/examples/") + QLatin1String(example.file), read,
                                     error))
            << qPrintable(error);
        expectSameSolid(read, example.make(), example.tolerance);
    }
}

TEST(ExampleMeshes, FitTheirBoxesAndStandWhereTheirScenesNeedThem)
{
    // The bowl and the hourglass come fitted: fitting changes nothing.
    for (TriangleMesh (*make)() : { ExampleMeshes::bowl, ExampleMeshes::hourglass }) {
        const TriangleMesh mesh = make();
        // Fitting changes the mesh in place, so it is done on a copy and compared vertex by
        // vertex.
        TriangleMesh fitted = mesh;
        fitted.fitIntoUnitBox();
        for (size_t v = 0; v < mesh.vertices.size(); ++v)
            ASSERT_NEAR((fitted.vertices[v] - mesh.vertices[v]).length(), 0.0f, 1e-6f) << "vertex " << v;
    }
    // The pillar's foot rests on the bowl's floor, and the whole pillar is
    // inside the bowl.
    const TriangleMesh bowl = ExampleMeshes::bowl();
    const TriangleMesh pillar = ExampleMeshes::pillar();
    // Exactly equal, not just near: both lowest points have to be the same float.
    EXPECT_EQ(pillar.boundingBox().min().y(), bowl.boundingBox().min().y());
    EXPECT_NEAR(pillar.boundingBox().max().y(), 0.15f, 1e-6f);
    for (size_t v = 0; v < pillar.vertices.size(); ++v) {
        // The foot's vertices lie on the bowl's surface, where the winding number is no clear
        // answer. Lifting them by 1e-4 takes them off it.
        const QVector3D lifted = pillar.vertices[v] + QVector3D(0, 1e-4f, 0);
        // The winding number is about 1 inside a closed outward-facing mesh and about 0 outside,
        // so 0.5 divides the two. Inside means within the volume the bowl's surface encloses, not
        // in its open hollow.
        ASSERT_GT(bowl.windingNumber(lifted), 0.5) << "pillar vertex " << v;
    }
    for (const TriangleMesh& mesh : { bowl, pillar, ExampleMeshes::hourglass() }) {
        const MeshTopology topology(mesh);
        EXPECT_TRUE(topology.isClosed());
        // A positive volume shows that the triangles face outwards, which closedness alone does
        // not tell.
        EXPECT_GT(mesh.signedVolume(), 0.0);
    }
}
