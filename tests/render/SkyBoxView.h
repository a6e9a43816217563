#ifndef LUMEQ_SKYBOXVIEW_H
#define LUMEQ_SKYBOXVIEW_H

#include "tests/support/GLTestContext.h"
#include "Geometry/Cube.h"
#include "render/CubeMap.h"
#include "render/ShapeNode.h"
#include "render/ShaderProgram.h"
#include "render/Camera.h"

#include <QImage>
#include <QString>
#include <QVector3D>

// OpenGL's cube-map face selection: the direction of face coordinates (s, t)
// in [0, 1], and back. Faces in the order -X, +X, -Y, +Y, -Z, +Z.
QVector3D cubeFaceDirection(int face, double s, double t);
void cubeFaceCoordinates(const QVector3D& direction, int& face, double& s, double& t);

// A sky box as the program draws it: a Cube scaled 100 with the cube-map
// material, seen from the origin through a square window of `size` pixels.
class SkyBoxView
{
public:
    SkyBoxView(const QString& faceDirectory, int size, float fieldOfView);

    // Renders looking along `direction` and returns the frame, top row first.
    QImage look(const QVector3D& direction);
    // The colour at the centre of the frame, which is seen exactly along
    // `direction` when the size is odd.
    QRgb centre(const QVector3D& direction);

    const CubeMap& cubeMap() const { return environment; }

private:
    GLTestContext context;
    ShaderProgram program;
    CubeMap environment;
    Cube cube;
    ShapeNode skyBox;
    Camera camera;
    int size;
};

#endif
