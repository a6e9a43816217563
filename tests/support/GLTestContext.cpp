#include "GLTestContext.h"

#include <QApplication>

GLTestContext::GLTestContext(int width, int height)
    : QGLWidget(QGLFormat(QGL::DoubleBuffer | QGL::DepthBuffer))
{
    resize(width, height);
    show();
    QApplication::processEvents();
    makeCurrent();
    glViewport(0, 0, width, height);
}

QRgb GLTestContext::pixel(int x, int y)
{
    makeCurrent();
    glFinish();
    unsigned char rgba[4] = {0, 0, 0, 0};
    glReadBuffer(GL_BACK);
    glReadPixels(x, height() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return qRgba(rgba[0], rgba[1], rgba[2], rgba[3]);
}
