/*
 * Works out on the CPU what a camera should see of a set of spheres, and holds the GL helpers that
 * draw a quad and read the frame back. SphereView turns a pixel into a world-space ray,
 * hitDistance meets that ray with a sphere, and PixelClasses stores a caller's verdict on the ray
 * of each pixel. Both the pixel classes and the frame that was read count rows from the top, so
 * the same (x, y) means the same pixel in both.
 */
#include "tests/render/SphereViewSupport.h"

#include <qopengl.h>

#include <cmath>

SphereView::SphereView(int width, int height, float fieldOfView, const QVector3D& eye, const QVector3D& target,
                       const QVector3D& up, float nearPlane)
    : width(width)
    , height(height)
    , camera(nullptr, fieldOfView, unsigned(width), unsigned(height), nearPlane, 100.0f)
{
    // ray(), eye() and light() read the world matrix, so it is brought up to date after the camera
    // is placed.
    camera.lookAt(eye, target, up);
    camera.updateWorldMatrix();
}

QVector3D SphereView::ray(int x, int y) const
{
    // Camera space: x right, y up, looking down -z; the view spans
    // tan(fov / 2) up and down at unit distance.
    const double halfHeight = std::tan(double(camera.fieldOfView()) * M_PI / 360.0);
    const double halfWidth = halfHeight * width / height;
    // The 0.5 aims at the pixel's centre: with width 4, x = 0 lies at -0.75 of the half width and
    // x = -1 at -1.25, just outside the view.
    const double cx = (2.0 * (x + 0.5) / width - 1.0) * halfWidth;
    const double cy = (1.0 - 2.0 * (y + 0.5) / height) * halfHeight;
    const QMatrix4x4& world = camera.worldMatrix();
    const QVector3D direction = world.column(0).toVector3D() * float(cx) + world.column(1).toVector3D() * float(cy)
        - world.column(2).toVector3D();
    return direction.normalized();
}

float hitDistance(const QVector3D& origin, const QVector3D& ray, const Sphere& sphere, bool farSide)
{
    // Through the ray's closest approach to the centre.
    const QVector3D fromCentre = origin - sphere.centre;
    // With a unit ray, -b is the distance to the closest approach. From (0, 0, 3) along -z to a
    // sphere of radius 0.5 at the origin, b = -3 and h2 = 0.25, so the hits are at 2.5 and 3.5. A
    // sphere behind the origin gives negative distances.
    const float b = QVector3D::dotProduct(fromCentre, ray);
    const QVector3D closest = fromCentre - b * ray;
    const float h2 = sphere.radius * sphere.radius - closest.lengthSquared();
    if (h2 < 0.0f)
        return -1.0f;
    return farSide ? -b + std::sqrt(h2) : -b - std::sqrt(h2);
}

PixelClasses::PixelClasses(const SphereView& view, const std::function<int(const QVector3D& ray)>& classOf)
    : width(view.width)
{
    classes.reserve(size_t((view.width + 2) * (view.height + 2)));
    for (int y = -1; y <= view.height; ++y)
        for (int x = -1; x <= view.width; ++x)
            classes.push_back(classOf(view.ray(x, y)));
}

int PixelClasses::at(int x, int y) const
{
    // Follows the constructor's row by row order, border included: with width 4 a row holds 6
    // entries, and (0, 0) is entry 7.
    return classes[size_t((y + 1) * (width + 2) + x + 1)];
}

// Takes pixels inside the view only; the border supplies the neighbours of those at its edge.
bool PixelClasses::settled(int x, int y) const
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (at(x + dx, y + dy) != at(x, y))
                return false;
    return true;
}

float expectedGrey(const QVector3D& normal, const QVector3D& light)
{
    return 128.0f * std::fabs(QVector3D::dotProduct(normal, light));
}

float volumeOfRadius(float radius)
{
    return float(4.0 * M_PI / 3.0 * double(radius) * radius * radius);
}

void placeParticles(ParticleStore& store, const std::vector<Sphere>& spheres)
{
    // The store's count rules the loop, so `spheres` needs at least that many entries.
    for (int i = 0; i < store.count(); ++i) {
        store[i].position = spheres[size_t(i)].centre;
        store[i].volume = volumeOfRadius(spheres[size_t(i)].radius);
    }
}

void drawQuad(ShaderProgram& meshes, const Camera& camera, const Material& material, const QVector3D (&corners)[4],
              const QVector3D& normal)
{
    const QVector3D normals[4] = { normal, normal, normal, normal };
    meshes.setCamera(camera);
    // With the identity as model matrix, the corners are world coordinates.
    meshes.setModelMatrix(QMatrix4x4());
    meshes.setMaterial(material);
    meshes.setVertexArray(corners);
    meshes.setNormalArray(normals);
    meshes.enableVertexArray();
    meshes.enableNormalArray();
    // The fan makes triangles 0, 1, 2 and 0, 2, 3, so the corners must go round the quad in order.
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    meshes.disableVertexArray();
    meshes.disableNormalArray();
}

std::vector<QRgb> readFrame(int width, int height)
{
    glFinish();
    std::vector<unsigned char> rgba(size_t(width * height * 4));
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL counts rows from the bottom.
    std::vector<QRgb> frame(size_t(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &rgba[size_t(((height - 1 - y) * width + x) * 4)];
            frame[size_t(y * width + x)] = qRgba(p[0], p[1], p[2], p[3]);
        }
    return frame;
}
