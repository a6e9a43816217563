/*
 * Draws a cube-map sky box in a GL test context and reads the frame back, beside a CPU mapping
 * between directions and cube-map face positions. The two mapping functions undo each other up to
 * the direction's length. GL setup happens once in the constructor; after that a look only turns
 * the camera, redraws and copies the pixels.
 */
#include "SkyBoxView.h"

#include "render/Material.h"

#include <cmath>

#ifndef GL_TEXTURE_CUBE_MAP_SEAMLESS
#define GL_TEXTURE_CUBE_MAP_SEAMLESS 0x884F
#endif

QVector3D cubeFaceDirection(int face, double s, double t)
{
    const float sc = float(2.0 * s - 1.0), tc = float(2.0 * t - 1.0);
    switch (face) {
    case 0: return QVector3D(-1.0f, -tc, sc);
    case 1: return QVector3D(1.0f, -tc, -sc);
    case 2: return QVector3D(sc, -1.0f, -tc);
    case 3: return QVector3D(sc, 1.0f, tc);
    case 4: return QVector3D(-sc, -tc, -1.0f);
    default: return QVector3D(sc, -tc, 1.0f);
    }
}

// The axis of largest magnitude picks the face, ties going to x, then y, and dividing by it
// projects onto that face. (2, 1, 0) gives face 1, sc = 0 and tc = -1, so s = 0.5 and t = 0.25.
// The direction must not be zero.
void cubeFaceCoordinates(const QVector3D& d, int& face, double& s, double& t)
{
    const double ax = std::abs(d.x()), ay = std::abs(d.y()), az = std::abs(d.z());
    double sc, tc, ma;
    if (ax >= ay && ax >= az) {
        face = d.x() < 0 ? 0 : 1;
        ma = ax;
        sc = d.x() < 0 ? d.z() : -d.z();
        tc = -d.y();
    } else if (ay >= az) {
        face = d.y() < 0 ? 2 : 3;
        ma = ay;
        sc = d.x();
        tc = d.y() < 0 ? -d.z() : d.z();
    } else {
        face = d.z() < 0 ? 4 : 5;
        ma = az;
        sc = d.z() < 0 ? -d.x() : d.x();
        tc = -d.y();
    }
    s = (sc / ma + 1.0) / 2.0;
    t = (tc / ma + 1.0) / 2.0;
}

SkyBoxView::SkyBoxView(const QString& faceDirectory, int size, float fieldOfView)
    : context(size, size)
    , environment(faceDirectory)
    , skyBox(nullptr, cube, Material())
    , camera(nullptr, fieldOfView, unsigned(size), unsigned(size), 0.1f, 1000.0f)
    , size(size)
{
    // The GL calls below need a current context.
    context.makeCurrent();
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    glClearColor(0.75f, 0.75f, 0.75f, 1.0f);
    program.build();
    environment.create();
    program.bind();
    environment.bind();
    skyBox.localMatrix().scale(100.0f);
    skyBox.updateWorldMatrix();
}

QImage SkyBoxView::look(const QVector3D& direction)
{
    context.makeCurrent();
    // An up vector parallel to the view leaves lookAt no sideways axis, so steep directions take
    // -z instead of y.
    const QVector3D up = std::abs(direction.normalized().y()) > 0.9f ? QVector3D(0, 0, -1) : QVector3D(0, 1, 0);
    camera.lookAt(QVector3D(0, 0, 0), direction, up);
    camera.updateWorldMatrix();
    program.setCamera(camera);

    glViewport(0, 0, size, size);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    skyBox.draw(&program);
    glFinish();

    QImage frame(size, size, QImage::Format_RGB888);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    // GL's row 0 is the bottom one, the image's is the top.
    for (int row = 0; row < size; ++row)
        glReadPixels(0, size - 1 - row, size, 1, GL_RGB, GL_UNSIGNED_BYTE, frame.scanLine(row));
    return frame;
}

QRgb SkyBoxView::centre(const QVector3D& direction)
{
    return look(direction).pixel(size / 2, size / 2);
}
