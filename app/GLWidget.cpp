#include "app/GLWidget.h"

#include "fluid/SPH.h"
#include "scene/Camera.h"
#include "scene/Scene.h"

#include <QKeyEvent>
#include <QMatrix4x4>
#include <QMouseEvent>
#include <QVector3D>
#include <QVector4D>

#include <cmath>

#ifndef GL_TEXTURE_CUBE_MAP_SEAMLESS
#define GL_TEXTURE_CUBE_MAP_SEAMLESS 0x884F
#endif

GLWidget::GLWidget(QWidget* parent)
    : QGLWidget(QGLFormat(QGL::DoubleBuffer | QGL::DepthBuffer), parent)
    , cubeMap(QStringLiteral(":/Images/Checker/"))
    , shownScene(nullptr)
    , paused(false)
    , mouseButtons(0)
    , lastMousePos(0, 0)
    , rotateFluid(false)
{
}

GLWidget::~GLWidget() = default;

void GLWidget::setScene(Scene* scene)
{
    shownScene = scene;
    if (shownScene)
        shownScene->resize(unsigned(width()), unsigned(height()));
}

void GLWidget::initializeGL()
{
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    glClearColor(0.75f, 0.75f, 0.75f, 1.0f);
    program.build();
    cubeMap.create();
    // Program and texture stay bound for the life of the context: they are
    // the only ones.
    program.bind();
    cubeMap.bind();
}

void GLWidget::resizeGL(int width, int height)
{
    glViewport(0, 0, width, height);
    if (shownScene)
        shownScene->resize(unsigned(width), unsigned(height));
}

void GLWidget::paintGL()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!shownScene)
        return;

    clock.tick();
    shownScene->updateWorldMatrix();
    if (!paused)
        shownScene->animate(&clock);
    // Drawing must see the matrices as this frame's animation left them.
    shownScene->updateWorldMatrix();

    program.setCamera(*shownScene->camera());
    shownScene->draw(&program);
}

void GLWidget::keyPressEvent(QKeyEvent* event)
{
    // Qt reports letters by their upper-case code whatever Shift and Caps
    // Lock say, so one comparison covers both cases.
    switch (event->key()) {
    case Qt::Key_M:
        if (shownScene)
            shownScene->fluid()->toggleDrawMode();
        break;
    case Qt::Key_R:
        if (shownScene)
            shownScene->fluid()->toggleRefraction();
        break;
    case Qt::Key_0:
        if (shownScene)
            shownScene->fluid()->zeroVelocities();
        break;
    case Qt::Key_Space:
        rotateFluid = true;
        break;
    case Qt::Key_P:
        paused = !paused;
        break;
    default:
        break;
    }
}

void GLWidget::keyReleaseEvent(QKeyEvent*)
{
    // Any release, auto-repeated ones included, ends the fluid-turning mode;
    // the auto-repeated Space press that follows arms it again.
    rotateFluid = false;
}

void GLWidget::mousePressEvent(QMouseEvent* event)
{
    mouseButtons |= int(event->button());
    lastMousePos = event->pos();
}

void GLWidget::mouseReleaseEvent(QMouseEvent* event)
{
    mouseButtons &= ~int(event->button());
    lastMousePos = event->pos();
}

void GLWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!shownScene)
        return;

    const int x = event->pos().x();
    const int y = event->pos().y();
    const int dx = x - lastMousePos.x();
    const int dy = y - lastMousePos.y();
    lastMousePos = event->pos();

    QMatrix4x4& cameraMatrix = shownScene->camera()->localMatrix();

    if (mouseButtons & Qt::LeftButton) {
        // The camera's own right, up and backward axes in the scene's frame.
        const QVector3D right = cameraMatrix.column(0).toVector3D();
        const QVector3D up = cameraMatrix.column(1).toVector3D();
        const QVector3D backward = cameraMatrix.column(2).toVector3D();

        // Roll from the cross product of the pointer's offset from the view
        // centre with its motion: positive when circling clockwise on screen.
        const float cx = float(width()) / 2.0f;
        const float cy = float(height()) / 2.0f;
        const float c = (float(x) - cx) * float(dy) - (float(y) - cy) * float(dx);
        const float sign = c < 0.0f ? -1.0f : 1.0f;
        const float roll = sign * std::sqrt(std::fabs(c)) / 35.0f;

        // Five pixels of drag make one degree of orbit.
        QMatrix4x4 rotation;
        rotation.rotate(float(-dx) / 5.0f, up);
        rotation.rotate(float(-dy) / 5.0f, right);
        rotation.rotate(roll, backward);

        if (rotateFluid) {
            // The fluid, and its container with it, turns about the scene
            // origin as the whole scene would have on screen.
            QMatrix4x4& fluidMatrix = shownScene->fluid()->localMatrix();
            fluidMatrix = rotation.inverted() * fluidMatrix;
        } else {
            // The camera orbits the origin at an unchanged distance.
            cameraMatrix = rotation * cameraMatrix;
        }
    }

    if (mouseButtons & Qt::RightButton) {
        // Scale the camera's distance from the origin by k = 1 + dy / 60,
        // kept within bounds so that it never reaches or crosses the origin.
        const QVector3D position = cameraMatrix.column(3).toVector3D();
        const float k = 1.0f + float(dy) / 60.0f;
        QVector3D moved = k * position;
        const float distance = position.length();
        const float movedDistance = k * distance;
        if (distance > 0.0f) {
            if (movedDistance < minimumCameraDistance)
                moved = position * (minimumCameraDistance / distance);
            else if (movedDistance > maximumCameraDistance)
                moved = position * (maximumCameraDistance / distance);
        }
        cameraMatrix.setColumn(3, QVector4D(moved, 1.0f));
    }
}
