#ifndef LUMEQ_GLTESTCONTEXT_H
#define LUMEQ_GLTESTCONTEXT_H

#include <QGLWidget>
#include <QImage>

// A small visible GL window whose context tests can make current, draw into
// and read back. Needs the QApplication of the GUI test main.
class GLTestContext : public QGLWidget
{
public:
    explicit GLTestContext(int width = 64, int height = 64);

    // Makes the context current; every GL call of a test follows this.
    void makeCurrent() { QGLWidget::makeCurrent(); }
    // The pixel at (x, y), y counted from the top, read from the back buffer.
    QRgb pixel(int x, int y);
    // The whole back buffer at once, top row first: for tests that look at
    // many pixels.
    QImage frame();

protected:
    void initializeGL() override {}
    void resizeGL(int, int) override {}
    void paintGL() override {}
};

#endif
