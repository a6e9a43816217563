#include "render/ParticleRenderer.h"

#include "fluid/ParticleStore.h"
#include "render/Material.h"

#include <QVector4D>

#include <algorithm>
#include <cmath>
#include <cstddef>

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

    const Particle* particle = particles.constData();
    Point* point = pointVertices.data();
    Vertex* square = squareVertices.data();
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
        bool asPoint = centreInside && inside[4] >= radius * faceLength[4];
        if (asPoint) {
            const float r2 = radius * radius;
            const float a = w * w - r2 * rowWW;
            const float bx = w * x - r2 * rowXW, by = w * y - r2 * rowYW;
            const float rootX = std::sqrt(std::max(bx * bx - a * (x * x - r2 * rowXX), 0.0f));
            const float rootY = std::sqrt(std::max(by * by - a * (y * y - r2 * rowYY), 0.0f));
            const float halfX = std::max(std::fabs((bx + rootX) / a - x / w), std::fabs((bx - rootX) / a - x / w));
            const float halfY = std::max(std::fabs((by + rootY) / a - y / w), std::fabs((by - rootY) / a - y / w));
            asPoint = a > 0.0f && std::max(halfX * width, halfY * height) + 1.0f <= largest;
        }
        if (asPoint) {
            *point++ = { centre.x(), centre.y(), centre.z(), radius };
        } else {
            for (const float* corner : corners)
                *square++ = { centre.x(), centre.y(), centre.z(), radius, corner[0], corner[1] };
        }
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
    if (count == 0)
        return;
    if (!programsBuilt)
        build();

    buffer.bind();
    if (count > capacityParticles) {
        capacityParticles = count;
        pointVertices.resize(size_t(count));
        squareVertices.resize(size_t(4 * count));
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
