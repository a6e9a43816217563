#ifndef LUMEQ_GLWIDGET_H
#define LUMEQ_GLWIDGET_H

#include "app/FrameClock.h"
#include "app/FrameStats.h"
#include "app/PushGesture.h"
#include "app/Recorder.h"
#include "render/CubeMap.h"
#include "render/ShaderProgram.h"

#include <QGLWidget>
#include <QPoint>
#include <QStringList>

class Scene;
class SPH;
class QDragEnterEvent;
class QDropEvent;
class QKeyEvent;
class QWheelEvent;
class QMouseEvent;

// The OpenGL view. It paints only when asked (the main loop calls updateGL()
// once per turn), runs the frame's walks over the shown scene, and turns the
// user's keys and drags into changes of that scene.
class GLWidget : public QGLWidget
{
    Q_OBJECT

public:
    explicit GLWidget(QWidget* parent = nullptr);
    ~GLWidget() override;

    // Shows `scene` from the next frame on (null shows nothing) and gives
    // its camera the view's present size. Does not repaint.
    void setScene(Scene* scene);

    Scene* currentScene() const { return shownScene; }
    bool isPaused() const { return paused; }
    bool isReadoutVisible() const { return readoutVisible; }
    bool isHelpVisible() const { return helpVisible; }
    // The figures of the frames over the last second.
    const FrameStats& frameStats() const { return stats; }
    // The shown scene's look: "particles", "surface" or "refracting".
    QString look() const;
    // The figures as one line of key=value pairs, as --stats prints them.
    QString statsLine() const;
    // What the readout (I) says.
    QString readoutText() const;
    // The key and mouse actions, as H shows them.
    static QString helpText();
    // What the readout says of a liquid that blew up.
    static QString stoppedText(const SPH& fluid);

    bool isRotatingFluid() const { return rotateFluid; }
    const PushGesture& pushGesture() const { return push; }
    int heldMouseButtons() const { return mouseButtons; }
    QPoint lastMousePosition() const { return lastMousePos; }
    const Recorder& recorder() const { return frameRecorder; }
    Recorder& recorder() { return frameRecorder; }
    // The files recording (E) writes per frame.
    void setRecordingFormats(const ExportFormats& formats) { frameRecorder.setFormats(formats); }
    const FrameClock& frameClock() const { return clock; }
    FrameClock& frameClock() { return clock; }
    ShaderProgram& shaderProgram() { return program; }
    const CubeMap& environment() const { return cubeMap; }

signals:
    // A second's worth of frames has been summed up.
    void statsUpdated();
    // O: the user wants to open scene or mesh files.
    void openRequested();
    // Local files dropped on the view.
    void filesDropped(const QStringList& paths);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

private:
    // The GL state the frames rely on; QPainter changes it.
    void setUpGLState();
    void drawOverlays();
    // The readout's lines on touching the liquid: the tap and the cap, and
    // what the hand is doing.
    QString touchText() const;
    // Ends what is done while a key or button is held.
    void releaseHolds();

    ShaderProgram program;
    CubeMap cubeMap;
    Scene* shownScene;
    bool paused;
    FrameClock clock;
    int mouseButtons;
    QPoint lastMousePos;
    bool rotateFluid;
    PushGesture push;
    FrameStats stats;
    Recorder frameRecorder;
    // The frame being painted, summed up at the next tick once its wall
    // time is known.
    FrameStats::Frame frame;
    bool framePending = false;
    bool readoutVisible = false;
    bool helpVisible = false;
    bool painterUsed = false;
};

#endif
