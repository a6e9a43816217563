#include "render/ParticleRenderer.h"

#include "fluid/ParticleStore.h"
#include "render/Material.h"

#include <QVector4D>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace {

// The points' side in pixels that the renderer stays this far below, for
// the rounding between its figure and the vertex shader's.
const float pointMargin = 2.0f;

} // namespace

ParticleRenderer::ParticleRenderer()
    : buffer(QGLBuffer::VertexBuffer)
    , programsBuilt(false)
    , capacityParticles(0)
    , pointLimit(32.0f)
    , driverLargestPoint(0.0f)
    , points(0)
    , squares(0)
    , hidden(0)
    , occlusionCulling(true)
{
}

ParticleRenderer::~ParticleRenderer()
{
    buffer.destroy();
}

void ParticleRenderer::build()
{
    spheres.build(QStringLiteral(":/Shaders/SphereImpostor.vs"),
                  { QStringLiteral(":/Shaders/SphereImpostor.fs"), QStringLiteral(":/Shaders/Shading.fs") });
    sprites.build(QStringLiteral(":/Shaders/SphereSprite.vs"),
                  { QStringLiteral(":/Shaders/SphereSprite.fs"), QStringLiteral(":/Shaders/Shading.fs") });
    // The sizes of aliased points, which a shader-sized point is.
    GLfloat range[2] = { 1.0f, 1.0f };
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
    driverLargestPoint = range[1];
    programsBuilt = true;
}

void ParticleRenderer::fillVertices(const ParticleStore& particles, const QMatrix4x4& worldMatrix,
                                    const ShaderProgram& camera, const int (&viewport)[4])
{
    // Rotation and translation leave a sphere's radius alone; a scale
    // multiplies it by the cube root of the change of volume.
    const float scale = float(std::cbrt(std::fabs(worldMatrix.determinant())));
    const float corners[4][2] = { { -1.0f, -1.0f }, { 1.0f, -1.0f }, { 1.0f, 1.0f }, { -1.0f, 1.0f } };
    const QMatrix4x4& m = camera.viewProjectionMatrix();
    const QVector3D eye = camera.eyePosition();
    // The rows of the matrix, and the lengths that turn a clip coordinate's
    // distance from a face of the view into a distance in the world: the
    // face x = -w is the plane (Rx + Rw).p + tx + tw = 0, and so on.
    const QVector4D rowX = m.row(0), rowY = m.row(1), rowZ = m.row(2), rowW = m.row(3);
    auto length3 = [](const QVector4D& row) { return row.toVector3D().length(); };
    auto dot3 = [](const QVector4D& a, const QVector4D& b) {
        return QVector3D::dotProduct(a.toVector3D(), b.toVector3D());
    };
    const float rowXX = dot3(rowX, rowX), rowYY = dot3(rowY, rowY), rowWW = dot3(rowW, rowW);
    const float rowXW = dot3(rowX, rowW), rowYW = dot3(rowY, rowW);
    const float faceLength[6] = { length3(rowW + rowX), length3(rowW - rowX), length3(rowW + rowY),
                                  length3(rowW - rowY), length3(rowW + rowZ), length3(rowW - rowZ) };
    const float largest = std::min(pointLimit, driverLargestPoint - pointMargin);
    const float width = float(viewport[2]), height = float(viewport[3]);

    // The camera's axes from the rows, for the occlusion test: right, up
    // and forward, the rows of a projection without skew (x, y and z rows
    // square to each other and to w but for z and w); the test is left out
    // for any other.
    const float lengthX = std::sqrt(rowXX), lengthY = std::sqrt(rowYY), lengthW = std::sqrt(rowWW);
    const float rowZW = dot3(rowZ, rowW), rowZZ = dot3(rowZ, rowZ);
    const float lengthZ = std::sqrt(rowZZ);
    auto orthogonal = [](float dot, float lengthA, float lengthB) { return std::fabs(dot) <= 1e-6f * lengthA * lengthB; };
    const bool canCull = orthogonal(rowXW, lengthX, lengthW) && orthogonal(rowYW, lengthY, lengthW)
        && orthogonal(dot3(rowX, rowY), lengthX, lengthY) && orthogonal(dot3(rowZ, rowX), lengthZ, lengthX)
        && orthogonal(dot3(rowZ, rowY), lengthZ, lengthY);
    // Half the sphere's extent in NDC on each axis about its centre's
    // projection, as the vertex shader figures it.
    auto halfExtent = [&](float u, float w, float radius, float rowUW, float rowUU) {
        const float r2 = radius * radius;
        const float a = w * w - r2 * rowWW;
        const float b = w * u - r2 * rowUW;
        const float root = std::sqrt(std::max(b * b - a * (u * u - r2 * rowUU), 0.0f));
        return std::max(std::fabs((b + root) / a - u / w), std::fabs((b - root) / a - u / w));
    };
    auto halfXOf = [&](float x, float w, float radius) { return halfExtent(x, w, radius, rowXW, rowXX); };
    auto halfYOf = [&](float y, float w, float radius) { return halfExtent(y, w, radius, rowYW, rowYY); };

    const Particle* particle = particles.constData();
    Vertex* square = squareVertices.data();
    int candidateCount = 0;
    for (int i = 0; i < particles.count(); ++i, ++particle) {
        const QVector3D centre = worldMatrix.map(particle->position);
        const float radius = ParticleStore::radiusOfVolume(particle->volume) * scale;
        // Nothing of a sphere around the eye is drawn.
        if ((centre - eye).lengthSquared() <= radius * radius)
            continue;
        const QVector4D clip = m * QVector4D(centre, 1.0f);
        const float x = clip.x(), y = clip.y(), z = clip.z(), w = clip.w();
        // Distances from the six faces of the view, positive inside.
        const float inside[6] = { w + x, w - x, w + y, w - y, w + z, w - z };
        bool culled = false;
        bool centreInside = true;
        for (int face = 0; face < 6; ++face) {
            culled = culled || inside[face] < -radius * faceLength[face];
            centreInside = centreInside && inside[face] >= 0.0f;
        }
        if (culled)
            continue;
        // A point is clipped by its centre and cannot show what the near
        // plane cuts; the rest fit a point if its side does, figured as
        // the vertex shader figures it (the sphere's exact extent on
        // screen; in front of the eye, a > 0).
        bool asPoint = centreInside && inside[4] >= radius * faceLength[4] && w - radius * lengthW > 0.0f;
        if (asPoint)
            asPoint = std::max(halfXOf(x, w, radius) * width, halfYOf(y, w, radius) * height) + 1.0f <= largest;
        if (asPoint) {
            // Kept for the occlusion test below: where on screen the sphere
            // can show (a pixel to spare) and its nearest depth; a square
            // of pixels it surely covers, and a depth its surface there is
            // nearer than.
            Candidate& c = candidates[size_t(candidateCount++)];
            c.point = { centre.x(), centre.y(), centre.z(), radius };
            c.outer[0] = x / w - halfXOf(x, w, radius);
            c.outer[1] = x / w + halfXOf(x, w, radius);
            c.outer[2] = y / w - halfYOf(y, w, radius);
            c.outer[3] = y / w + halfYOf(y, w, radius);
            const float r2 = radius * radius;
            const float a = w * w - r2 * rowWW;
            const float bz = w * z - r2 * rowZW;
            c.nearest = (bz - std::sqrt(std::max(bz * bz - a * (z * z - r2 * rowZZ), 0.0f))) / a;
            // The sphere holds the square of half side r / sqrt 2 about its
            // centre, square to the camera's forward axis along its right
            // and up axes; the square projects to a rectangle that the
            // outline holds, and every ray through it meets the sphere's
            // front before it, at a depth less than the centre's.
            const float k = radius * 0.70710678f * 0.9999f;
            c.inner[0] = (x - k * lengthX) / w;
            c.inner[1] = (x + k * lengthX) / w;
            c.inner[2] = (y - k * lengthY) / w;
            c.inner[3] = (y + k * lengthY) / w;
            c.behind = z / w;
        } else {
            for (const float* corner : corners)
                *square++ = { centre.x(), centre.y(), centre.z(), radius, corner[0], corner[1] };
        }
    }
    squares = int(square - squareVertices.data()) / 4;

    // Points whose every pixel lies behind the squares that nearer spheres
    // surely cover are left out: nothing of them would show.
    Point* point = pointVertices.data();
    hidden = 0;
    if (occlusionCulling && canCull && candidateCount > 0) {
        occluders.fill(width, height, candidates.data(), candidateCount);
        for (int k = 0; k < candidateCount; ++k) {
            const Candidate& c = candidates[size_t(k)];
            if (occluders.hides(c))
                ++hidden;
            else
                *point++ = c.point;
        }
    } else {
        for (int k = 0; k < candidateCount; ++k)
            *point++ = candidates[size_t(k)].point;
    }
    points = int(point - pointVertices.data());
    squares = int(square - squareVertices.data()) / 4;
}

void ParticleRenderer::draw(const ParticleStore& particles, const QMatrix4x4& worldMatrix, const Material& material,
                            ShaderProgram* meshes)
{
    if (!buffer.isCreated()) {
        buffer.create();
        buffer.setUsagePattern(QGLBuffer::StreamDraw);
    }
    const int count = particles.count();
    points = 0;
    squares = 0;
    hidden = 0;
    if (count == 0)
        return;
    if (!programsBuilt)
        build();

    buffer.bind();
    if (count > capacityParticles) {
        capacityParticles = count;
        pointVertices.resize(size_t(count));
        squareVertices.resize(size_t(4 * count));
        candidates.resize(size_t(count));
        // Room for every particle as a square, the most it can take.
        buffer.allocate(int(squareVertices.size() * sizeof(Vertex)));
    }
    int viewport[4] = { 0, 0, 1, 1 };
    glGetIntegerv(GL_VIEWPORT, viewport);
    fillVertices(particles, worldMatrix, *meshes, viewport);
    // The points first, the squares after them.
    buffer.write(0, pointVertices.data(), int(size_t(points) * sizeof(Point)));
    buffer.write(int(size_t(points) * sizeof(Point)), squareVertices.data(),
                 int(size_t(4 * squares) * sizeof(Vertex)));

    if (points > 0)
        drawPoints(material, meshes, viewport);
    if (squares > 0)
        drawSquares(material, meshes);
    buffer.release();
    meshes->bind();
}

void ParticleRenderer::drawPoints(const Material& material, ShaderProgram* meshes, const int (&viewport)[4])
{
    sprites.bind();
    sprites.setCameraOf(*meshes);
    sprites.setMaterial(material);
    // The copy for this kind of material is bound now; its own locations,
    // the uniforms of points alone looked up once per copy.
    const GLuint program = sprites.programId();
    auto known = std::find_if(pointUniforms.begin(), pointUniforms.end(),
                              [program](const PointUniforms& entry) { return entry.program == program; });
    if (known == pointUniforms.end())
        known = pointUniforms.insert(pointUniforms.end(),
                                     { program, sprites.uniformLocation("viewport"),
                                       sprites.uniformLocation("rayStart"), sprites.uniformLocation("rayPerX"),
                                       sprites.uniformLocation("rayPerY"), sprites.uniformLocation("depthZ"),
                                       sprites.uniformLocation("depthW") });

    // The ray from the eye through a window point. Its points p project to
    // NDC x and y: (Rx - x Rw).p and (Ry - y Rw).p vanish for p - e (the
    // eye projects to clip w = 0 and x = y = 0), so the ray runs along
    //   (Rx - x Rw) x (Ry - y Rw) = Rx x Ry + x Ry x Rw + y Rw x Rx,
    // turned to where clip w grows; x = 2 (fx - vx) / width - 1 in window
    // coordinates, and likewise y.
    const QMatrix4x4& m = meshes->viewProjectionMatrix();
    const QVector3D rowX = m.row(0).toVector3D(), rowY = m.row(1).toVector3D(), rowZ = m.row(2).toVector3D(),
                    rowW = m.row(3).toVector3D();
    const float forward = QVector3D::dotProduct(rowW, QVector3D::crossProduct(rowX, rowY)) < 0.0f ? -1.0f : 1.0f;
    const QVector3D atCentre = forward * QVector3D::crossProduct(rowX, rowY);
    const QVector3D perX = forward * QVector3D::crossProduct(rowY, rowW);
    const QVector3D perY = forward * QVector3D::crossProduct(rowW, rowX);
    const float scaleX = 2.0f / float(viewport[2]), scaleY = 2.0f / float(viewport[3]);
    const float offsetX = -float(viewport[0]) * scaleX - 1.0f, offsetY = -float(viewport[1]) * scaleY - 1.0f;
    sprites.setUniform(known->viewport,
                       QVector4D(float(viewport[0]), float(viewport[1]), float(viewport[2]), float(viewport[3])));
    const QVector3D rayStart = atCentre + offsetX * perX + offsetY * perY;
    const QVector3D rayPerX = scaleX * perX, rayPerY = scaleY * perY;
    sprites.setUniform(known->rayStart, rayStart);
    sprites.setUniform(known->rayPerX, rayPerX);
    sprites.setUniform(known->rayPerY, rayPerY);
    // Clip z and w along the ray, and the eye's clip z.
    auto along = [&](const QVector3D& row) {
        return QVector3D(QVector3D::dotProduct(row, rayStart), QVector3D::dotProduct(row, rayPerX),
                         QVector3D::dotProduct(row, rayPerY));
    };
    const float eyeZ = QVector3D::dotProduct(rowZ, meshes->eyePosition()) + m(2, 3);
    sprites.setUniform(known->depthZ, QVector4D(along(rowZ), eyeZ));
    sprites.setUniform(known->depthW, along(rowW));

    const int sphereLocation = sprites.attributeLocation("sphere");
    sprites.setAttributeBuffer(sphereLocation, int(offsetof(Point, x)), 4, int(sizeof(Point)));
    sprites.enableAttributeArray(sphereLocation);
    // The vertex shader sizes each point.
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glDrawArrays(GL_POINTS, 0, points);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    sprites.disableAttributeArray(sphereLocation);
}

void ParticleRenderer::drawSquares(const Material& material, ShaderProgram* meshes)
{
    spheres.bind();
    spheres.setCameraOf(*meshes);
    spheres.setMaterial(material);
    const int sphereLocation = spheres.attributeLocation("sphere");
    const int cornerLocation = spheres.attributeLocation("corner");
    // The squares' vertices follow the points in the buffer.
    const int start = int(size_t(points) * sizeof(Point));
    spheres.setAttributeBuffer(sphereLocation, start + int(offsetof(Vertex, x)), 4, int(sizeof(Vertex)));
    spheres.setAttributeBuffer(cornerLocation, start + int(offsetof(Vertex, cornerX)), 2, int(sizeof(Vertex)));
    spheres.enableAttributeArray(sphereLocation);
    spheres.enableAttributeArray(cornerLocation);
    glDrawArrays(GL_QUADS, 0, 4 * squares);
    spheres.disableAttributeArray(sphereLocation);
    spheres.disableAttributeArray(cornerLocation);
}

void ParticleRenderer::Occluders::fill(float width, float height, const Candidate* candidates, int count)
{
    // Cells of two by two pixels over the viewport, each holding the least
    // depth behind which some sphere surely covers the whole cell.
    cellsX = std::max(int(std::ceil(width / 2.0f)), 1);
    cellsY = std::max(int(std::ceil(height / 2.0f)), 1);
    scaleX = width / 4.0f;
    scaleY = height / 4.0f;
    depth.assign(size_t(cellsX) * size_t(cellsY), std::numeric_limits<float>::infinity());
    for (int k = 0; k < count; ++k) {
        const Candidate& c = candidates[k];
        // The cells wholly inside the square the sphere covers; cell n
        // spans [n, n + 1) in these units, NDC -1 at 0.
        const int x0 = std::max(int(std::ceil((c.inner[0] + 1.0f) * scaleX)), 0);
        const int x1 = std::min(int(std::floor((c.inner[1] + 1.0f) * scaleX)), cellsX);
        const int y0 = std::max(int(std::ceil((c.inner[2] + 1.0f) * scaleY)), 0);
        const int y1 = std::min(int(std::floor((c.inner[3] + 1.0f) * scaleY)), cellsY);
        for (int y = y0; y < y1; ++y) {
            float* row = depth.data() + size_t(y) * size_t(cellsX);
            for (int x = x0; x < x1; ++x)
                row[x] = std::min(row[x], c.behind);
        }
    }
}

bool ParticleRenderer::Occluders::hides(const Candidate& c) const
{
    // Every cell that a pixel of the sphere's point (a pixel to spare on
    // each side) can fall in must lie behind an occluder nearer than the
    // sphere's nearest point.
    const float spareX = 1.0f / (2.0f * scaleX), spareY = 1.0f / (2.0f * scaleY);
    const int x0 = std::max(int(std::floor((c.outer[0] - spareX + 1.0f) * scaleX)), 0);
    const int x1 = std::min(int(std::floor((c.outer[1] + spareX + 1.0f) * scaleX)), cellsX - 1);
    const int y0 = std::max(int(std::floor((c.outer[2] - spareY + 1.0f) * scaleY)), 0);
    const int y1 = std::min(int(std::floor((c.outer[3] + spareY + 1.0f) * scaleY)), cellsY - 1);
    if (x0 > x1 || y0 > y1)
        return false;
    // A margin far above the rounding of the depths.
    const float nearest = c.nearest - 1e-5f * (1.0f + std::fabs(c.nearest));
    for (int y = y0; y <= y1; ++y) {
        const float* row = depth.data() + size_t(y) * size_t(cellsX);
        for (int x = x0; x <= x1; ++x)
            if (!(row[x] < nearest))
                return false;
    }
    return true;
}
