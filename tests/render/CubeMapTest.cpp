#include "SkyBoxView.h"

#include "render/CubeMap.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>

namespace {

const QString bundled = QStringLiteral(":/Images/Checker/");
const char* const names[6] = {"XN.png", "XP.png", "YN.png", "YP.png", "ZN.png", "ZP.png"};

int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Bilinear sample at the face centre: the four texels around it, equally.
QRgb centreTexel(const QImage& face)
{
    const int h = face.width() / 2;
    int r = 0, g = 0, b = 0;
    for (int y = h - 1; y <= h; ++y) {
        for (int x = h - 1; x <= h; ++x) {
            const QRgb p = face.pixel(x, y);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
        }
    }
    return qRgb((r + 2) / 4, (g + 2) / 4, (b + 2) / 4);
}

// Neighbouring pixels of a row whose red differs by more than 100: the
// floor's check edges. The soft sky and the clouds have none.
int hardEdges(const QImage& image, int row)
{
    int count = 0;
    for (int x = 1; x < image.width(); ++x)
        count += std::abs(qRed(image.pixel(x, row)) - qRed(image.pixel(x - 1, row))) > 100;
    return count;
}

// Mean of blue minus red over rows [first, last).
double blueExcess(const QImage& image, int first, int last)
{
    double sum = 0.0;
    for (int y = first; y < last; ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qBlue(image.pixel(x, y)) - qRed(image.pixel(x, y));
    return sum / (double(last - first) * image.width());
}

// A face whose quadrants have their own colours: red tells the face, green
// the quadrant (top left, top right, bottom left, bottom right).
QImage quadrantFace(int face, int size)
{
    QImage image(size, size, QImage::Format_RGB888);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image.setPixel(x, y, qRgb(30 + 40 * face, 40 + 50 * ((y >= size / 2) * 2 + (x >= size / 2)), 128));
    return image;
}

void writeQuadrantFaces(const QString& directory, int skip = -1, int oddSizeFace = -1)
{
    for (int face = 0; face < 6; ++face) {
        if (face == skip)
            continue;
        const int size = face == oddSizeFace ? 32 : 64;
        ASSERT_TRUE(quadrantFace(face, size).save(QDir(directory).filePath(names[face]), "PNG"));
    }
}

} // namespace

TEST(CubeMap, FaceTablesListTheSixFacesInOrder)
{
    const GLenum targets[6] = {GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_X,
                               GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
                               GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, GL_TEXTURE_CUBE_MAP_POSITIVE_Z};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(CubeMap::faceNames[i], QString::fromLatin1(names[i])) << "face " << i;
        EXPECT_EQ(CubeMap::faceTargets[i], targets[i]) << "face " << i;
    }
}

TEST(CubeMap, BundledFacesAre512SquareOpaqueRgbConvertedToArgb32)
{
    const CubeMap cubeMap(bundled);
    EXPECT_EQ(cubeMap.texture(), 0u);
    for (int i = 0; i < 6; ++i) {
        const QImage source(bundled + names[i]);
        ASSERT_FALSE(source.isNull()) << names[i];
        EXPECT_FALSE(source.hasAlphaChannel()) << names[i];
        EXPECT_EQ(source.size(), QSize(512, 512)) << names[i];

        const QImage& face = cubeMap.face(i);
        EXPECT_EQ(face.format(), QImage::Format_ARGB32) << names[i];
        EXPECT_EQ(face.size(), QSize(512, 512)) << names[i];
        EXPECT_EQ(face.pixel(100, 300), source.pixel(100, 300)) << names[i];
    }
}

TEST(CubeMap, UnreadableFacesBecomeNullImages)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    writeQuadrantFaces(directory.path(), 2);
    QFile garbage(QDir(directory.path()).filePath("ZP.png"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a picture");
    garbage.close();

    const CubeMap cubeMap(directory.path() + "/");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(cubeMap.face(i).isNull(), i == 2 || i == 5) << names[i];
}

TEST(CubeFaceMapping, DirectionAndFaceCoordinatesRoundTrip)
{
    // The test's two mappings must agree before they can judge the faces.
    for (int face = 0; face < 6; ++face) {
        for (double s : {0.1, 0.5, 0.8}) {
            for (double t : {0.2, 0.5, 0.9}) {
                int f;
                double s2, t2;
                cubeFaceCoordinates(cubeFaceDirection(face, s, t), f, s2, t2);
                EXPECT_EQ(f, face);
                EXPECT_NEAR(s2, s, 1e-6) << "face " << face;
                EXPECT_NEAR(t2, t, 1e-6) << "face " << face;
            }
        }
    }
    // Spot checks from the face table: -X's s runs with +z, +Y's t with +z.
    int f;
    double s, t;
    cubeFaceCoordinates(QVector3D(-1, 0.5f, 0.5f), f, s, t);
    EXPECT_EQ(f, 0);
    EXPECT_DOUBLE_EQ(s, 0.75);
    EXPECT_DOUBLE_EQ(t, 0.25);
    cubeFaceCoordinates(QVector3D(0.5f, 1, 0.5f), f, s, t);
    EXPECT_EQ(f, 3);
    EXPECT_DOUBLE_EQ(s, 0.75);
    EXPECT_DOUBLE_EQ(t, 0.75);
}

// Across every edge of every face, the texel just over the edge on the
// neighbouring face (found through the cube-map face selection) has nearly
// the same colour: the faces are arranged and oriented as GL reads them.
TEST(CubeMapFaces, AdjacentFacesJoinWithoutSeams)
{
    QImage faces[6];
    for (int i = 0; i < 6; ++i)
        faces[i] = QImage(bundled + names[i]).convertToFormat(QImage::Format_RGB32);
    const int n = faces[0].width();
    for (int face = 0; face < 6; ++face) {
        for (int edge = 0; edge < 4; ++edge) {
            double total = 0.0;
            for (int k = 0; k < n; ++k) {
                // Texel k along the edge, and a point half a texel beyond it.
                int x = k, y = k;
                double s = (k + 0.5) / n, t = (k + 0.5) / n;
                switch (edge) {
                case 0: y = 0; t = -0.5 / n; break;
                case 1: y = n - 1; t = 1.0 + 0.5 / n; break;
                case 2: x = 0; s = -0.5 / n; break;
                default: x = n - 1; s = 1.0 + 0.5 / n; break;
                }
                int other;
                double s2, t2;
                cubeFaceCoordinates(cubeFaceDirection(face, s, t), other, s2, t2);
                ASSERT_NE(other, face);
                const int x2 = std::min(n - 1, int(s2 * n)), y2 = std::min(n - 1, int(t2 * n));
                total += channelDistance(faces[face].pixel(x, y), faces[other].pixel(x2, y2));
            }
            EXPECT_LT(total / n, 3.0) << names[face] << " edge " << edge;
        }
    }
}

TEST(CubeMapFaces, SkyAboveCheckerboardFloorBelow)
{
    QImage faces[6];
    for (int i = 0; i < 6; ++i)
        faces[i] = QImage(bundled + names[i]).convertToFormat(QImage::Format_RGB32);

    // The floor's checks make hard edges in every row; the sky has none.
    int upEdges = 0, downEdges = 0;
    for (int y = 0; y < 512; y += 8) {
        upEdges += hardEdges(faces[3], y);
        downEdges += hardEdges(faces[2], y);
    }
    EXPECT_EQ(upEdges, 0);
    EXPECT_GT(downEdges, 64 * 4);
    EXPECT_GT(blueExcess(faces[3], 0, 512), 60.0);

    // Side faces: sky in the upper rows, checks in the lower rows.
    for (int face : {0, 1, 4, 5}) {
        for (int y = 0; y < 200; y += 8)
            EXPECT_EQ(hardEdges(faces[face], y), 0) << names[face] << " row " << y;
        for (int y = 400; y < 512; y += 8)
            EXPECT_GT(hardEdges(faces[face], y), 4) << names[face] << " row " << y;
        EXPECT_GT(blueExcess(faces[face], 0, 200), 40.0) << names[face];
    }

    // The sun: the brightest spot of the side faces is on XP, above the middle row.
    int bestFace = -1, bestRow = -1, bestSum = -1;
    for (int face : {0, 1, 4, 5}) {
        for (int y = 0; y < 512; y += 2) {
            for (int x = 0; x < 512; x += 2) {
                const QRgb p = faces[face].pixel(x, y);
                if (qRed(p) + qGreen(p) + qBlue(p) > bestSum) {
                    bestSum = qRed(p) + qGreen(p) + qBlue(p);
                    bestFace = face;
                    bestRow = y;
                }
            }
        }
    }
    EXPECT_EQ(bestFace, 1);
    EXPECT_LT(bestRow, 256);
    EXPECT_GT(bestRow, 128);
}

TEST(SkyBox, AxisDirectionsShowTheFaceCentres)
{
    SkyBoxView view(bundled, 65, 30.0f);
    const struct
    {
        QVector3D direction;
        int face;
    } cases[] = {
        {{-1, 0, 0}, 0}, {{1, 0, 0}, 1}, {{0, -1, 0}, 2}, {{0, 1, 0}, 3}, {{0, 0, -1}, 4}, {{0, 0, 1}, 5},
    };
    for (const auto& c : cases) {
        const QRgb seen = view.centre(c.direction);
        const QRgb expected = centreTexel(view.cubeMap().face(c.face));
        EXPECT_LE(channelDistance(seen, expected), 3)
            << names[c.face] << ": seen " << qPrintable(QColor(seen).name()) << ", texel "
            << qPrintable(QColor(expected).name());
    }
}

// With a distinct colour per face and quadrant, every direction must show
// the face and quadrant that GL's face selection assigns to it: each face
// went to its own target, with its first row at t = 0 and no mirroring.
TEST(SkyBox, EachFaceIsUploadedToItsTargetTopRowFirst)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    writeQuadrantFaces(directory.path());
    SkyBoxView view(directory.path() + "/", 33, 20.0f);
    for (int face = 0; face < 6; ++face) {
        for (int quadrant = 0; quadrant < 4; ++quadrant) {
            const double s = quadrant % 2 ? 0.75 : 0.25, t = quadrant / 2 ? 0.75 : 0.25;
            const QRgb seen = view.centre(cubeFaceDirection(face, s, t));
            EXPECT_LE(channelDistance(seen, qRgb(30 + 40 * face, 40 + 50 * quadrant, 128)), 1)
                << names[face] << " quadrant " << quadrant << ": seen " << qPrintable(QColor(seen).name());
        }
    }
}

TEST(SkyBox, MissingOrMismatchedFaceSamplesBlackEverywhere)
{
    const struct
    {
        const char* name;
        int missing;
        int smaller;
    } cases[] = {{"missing YP", 3, -1}, {"missing XN", 0, -1}, {"ZN half size", -1, 4}};
    for (const auto& c : cases) {
        QTemporaryDir directory;
        ASSERT_TRUE(directory.isValid());
        writeQuadrantFaces(directory.path(), c.missing, c.smaller);
        SkyBoxView view(directory.path() + "/", 17, 40.0f);
        for (const QVector3D& d : {QVector3D(-1, 0, 0), QVector3D(0, 1, 0), QVector3D(0.3f, -0.2f, 1)}) {
            const QRgb seen = view.centre(d);
            EXPECT_EQ(qRed(seen) + qGreen(seen) + qBlue(seen), 0)
                << c.name << ": " << qPrintable(QColor(seen).name());
        }
    }
}

// Looking at the horizon, the upper part of the frame is sky and the lower
// part checkerboard. LUMEQ_SKYBOX_FRAMES names a directory to keep the frames.
TEST(SkyBox, HorizontalViewsShowSkyAboveAndCheckerboardBelow)
{
    SkyBoxView view(bundled, 201, 90.0f);
    const char* dumpDirectory = std::getenv("LUMEQ_SKYBOX_FRAMES");
    const struct
    {
        const char* name;
        QVector3D direction;
    } views[] = {
        {"north", {0, 0, -1}}, {"east", {1, 0, 0}}, {"south", {0, 0, 1}},
        {"west", {-1, 0, 0}},  {"corner", {1, 0, 1}}, {"up", {0.3f, 1, 0.2f}}, {"down", {0.2f, -1, -0.3f}},
        {"edge", {1, -0.6f, -1}},
    };
    for (const auto& v : views) {
        const QImage frame = view.look(v.direction);
        if (dumpDirectory)
            frame.save(QDir(QString::fromLocal8Bit(dumpDirectory)).filePath(QString("skybox-%1.png").arg(v.name)));
        if (v.direction.y() != 0.0f)
            continue;
        for (int y = 0; y < 80; y += 4)
            EXPECT_EQ(hardEdges(frame, y), 0) << v.name << " row " << y;
        int floorEdges = 0;
        for (int y = 150; y < 201; y += 4)
            floorEdges += hardEdges(frame, y);
        EXPECT_GT(floorEdges, 13 * 3) << v.name;
        EXPECT_GT(blueExcess(frame, 0, 80), 40.0) << v.name;
    }
}
