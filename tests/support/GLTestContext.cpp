/*
 * Shows a small double-buffered GL window and reads its back buffer, turning GL's bottom-up rows
 * into the top-down order of Qt.
 */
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
    // GL counts rows from the bottom: at height 64, y = 0 reads row 63 and y = 63 reads row 0.
    glReadPixels(x, height() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return qRgba(rgba[0], rgba[1], rgba[2], rgba[3]);
}

QImage GLTestContext::frame()
{
    makeCurrent();
    glFinish();
    QImage image(width(), height(), QImage::Format_RGBA8888);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width(), height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    // GL's rows run bottom up.
    return image.mirrored();
}
