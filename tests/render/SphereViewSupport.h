#ifndef LUMEQ_SPHEREVIEWSUPPORT_H
#define LUMEQ_SPHEREVIEWSUPPORT_H

#include "fluid/ParticleStore.h"
#include "render/Material.h"
#include "render/ShaderProgram.h"
#include "render/Camera.h"

#include <QMatrix4x4>
#include <QRgb>
#include <QVector3D>

#include <functional>
#include <vector>

// What the camera should see, worked out per pixel by tracing rays on the
// CPU, for checking the particle spheres against the pixels GL drew.

struct Sphere
{
    QVector3D centre;
    float radius;
};

// A camera of a test and the ray through any pixel of its view.
class SphereView
{
public:
    SphereView(int width, int height, float fieldOfView, const QVector3D& eye, const QVector3D& target,
               const QVector3D& up = QVector3D(0, 1, 0), float nearPlane = 0.1f);

    // Unit direction of the ray through the centre of pixel (x, y), y
    // counted from the top; a pixel outside the view works as well.
    QVector3D ray(int x, int y) const;
    QVector3D eye() const { return camera.worldMatrix().column(3).toVector3D(); }
    // The light falls from the camera: its own z axis.
    QVector3D light() const { return camera.worldMatrix().column(2).toVector3D(); }

    int width;
    int height;
    Camera camera;
};

// Distance along the unit ray from `origin` to the nearer hit of the sphere
// (the farther one if `farSide`), or -1 if the ray's line misses it.
float hitDistance(const QVector3D& origin, const QVector3D& ray, const Sphere& sphere, bool farSide = false);

// Pixels sorted into classes (what a pixel shows: a sphere's number, or -1
// for nothing) by their centre ray. A pixel whose eight neighbours are of its
// class is settled: one pixel's error at a boundary is forgiven.
class PixelClasses
{
public:
    PixelClasses(const SphereView& view, const std::function<int(const QVector3D& ray)>& classOf);
    int at(int x, int y) const;
    bool settled(int x, int y) const;

private:
    int width;
    std::vector<int> classes; // with a border of one pixel
};

// The grey material's shade, 128 |N . light|, in 0..255.
float expectedGrey(const QVector3D& normal, const QVector3D& light);

// The volume of a sphere of radius r, and the radius a particle of that
// volume is drawn with.
float volumeOfRadius(float radius);

// A store with one particle per sphere, sized by volume.
void placeParticles(ParticleStore& store, const std::vector<Sphere>& spheres);

// A flat quad (a triangle fan of four corners, one normal) drawn with the
// mesh program as `camera` sees it.
void drawQuad(ShaderProgram& meshes, const Camera& camera, const Material& material, const QVector3D (&corners)[4],
              const QVector3D& normal);

// The whole back buffer, row by row from the top.
std::vector<QRgb> readFrame(int width, int height);

#endif
