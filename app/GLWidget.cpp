/*
 * Paints the shown scene, advances its liquid on the way, and turns input into changes of the
 * scene. Input handlers mostly set flags or edit matrices between paints; paintGL() then closes
 * the previous frame's figures, steps the liquid, updates the surface, records, draws the scene
 * and lays the text boxes over it. Pouring, draining, pushing and turning the liquid last only
 * while a key or button is held, so they also end when the focus or the scene changes. The scene
 * pointer may be null, and code that needs a scene tests it first.
 */
#include "app/GLWidget.h"

#include "app/ViewDrag.h"

#include "fluid/SPH.h"
#include "render/Camera.h"
#include "render/Scene.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QMatrix4x4>
#include <QPainter>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QVector3D>
#include <QVector4D>

#include <cmath>

#ifndef GL_TEXTURE_CUBE_MAP_SEAMLESS
// Supplied only where the GL headers do not define it themselves.
#define GL_TEXTURE_CUBE_MAP_SEAMLESS 0x884F
#endif

// No GL call is made here, as the context is not ready yet: the shader program and the cube map
// get their GL objects in initializeGL().
GLWidget::GLWidget(QWidget* parent)
    : QGLWidget(QGLFormat(QGL::DoubleBuffer | QGL::DepthBuffer), parent)
    , cubeMap(QStringLiteral(":/Images/Checker/"))
    , shownScene(nullptr)
    , paused(false)
    , mouseButtons(0)
    , lastMousePos(0, 0)
    , rotateFluid(false)
{
    // The frame clears itself; a filled background would make the overlays'
    // painter wipe the frame drawn before it.
    setAutoFillBackground(false);
    // Without this Qt delivers neither the drag nor the drop events handled below.
    setAcceptDrops(true);
}

GLWidget::~GLWidget() = default;

// Setting the scene already shown keeps its figures, holds and recording, and only passes on the
// size again.
void GLWidget::setScene(Scene* scene)
{
    // The figures belong to one scene at a time, and so does the hand.
    if (scene != shownScene) {
        // Must come before shownScene changes, because it lets go of the old scene through that
        // pointer. The old scene therefore still has to exist when this is called.
        releaseHolds();
        // A recording's folder is named after its scene.
        frameRecorder.stop();
        stats = FrameStats();
        // The frame still waiting for its wall time was the old scene's; left pending, the next
        // paint would add it to the new scene's figures.
        framePending = false;
    }
    shownScene = scene;
    // resizeGL() tells only the scene shown at the time, so a newly shown one has to be given the
    // present size here.
    if (shownScene)
        shownScene->resize(unsigned(width()), unsigned(height()));
}

void GLWidget::initializeGL()
{
    // Both must exist before setUpGLState() binds them.
    program.build();
    cubeMap.create();
    setUpGLState();
}

void GLWidget::setUpGLState()
{
    glEnable(GL_DEPTH_TEST);
    // Lets texture filtering reach across the edges of the cube's faces, which would otherwise
    // show as seams.
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    glClearColor(0.75f, 0.75f, 0.75f, 1.0f);
    // Program and texture stay bound: nothing else is drawn with but the
    // overlays' painter, after which this runs again.
    program.bind();
    cubeMap.bind();
}

void GLWidget::resizeGL(int width, int height)
{
    glViewport(0, 0, width, height);
    if (shownScene)
        shownScene->resize(unsigned(width), unsigned(height));
}

// A frame's wall time runs from tick to tick, so it is known only at the next paint. Each call
// therefore finishes the record of the frame before and opens one for its own work.
void GLWidget::paintGL()
{
    // The state is restored here rather than after the overlays, so a paint that follows one
    // without overlays skips the work.
    if (painterUsed) {
        setUpGLState();
        painterUsed = false;
    }
    // Clearing comes before the scene test, so that a view without a scene shows the plain
    // background.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!shownScene)
        return;

    // Once per paint: this also sets the step counts and times read further down back to zero.
    clock.tick();
    if (framePending) {
        frame.wallSeconds = clock.frameSeconds();
        if (stats.add(frame))
            emit statsUpdated();
    }
    frame = FrameStats::Frame();
    // The same figure that closed the last frame: after a frame of 200 ms, that frame gets 0.2 s
    // as its wall time and this one 0.2 s as the time its steps have to make up.
    frame.coveredSeconds = clock.frameSeconds();
    framePending = true;

    // The mouse handlers change local matrices between paints, so the world matrices are brought
    // up to date before the push and the steps.
    shownScene->updateWorldMatrix();
    SPH* fluid = shownScene->fluid();
    push.update(*shownScene, clock.frameSeconds(), paused);
    // A liquid that is no longer finite stays where it stopped.
    if (!paused && fluid->isFinite()) {
        // The step limit is asked for again before each step, as it can change while the liquid
        // moves. In real time a frame of 16 ms under a steady limit of 5 ms makes four steps of 4
        // ms, unless the step budget runs out first.
        clock.runAdaptiveSteps([fluid] { return fluid->nextStepLength(); },
                               [this, fluid](float dt) {
                                   fluid->step(dt);
                                   int density = 0, divergence = 0;
                                   fluid->stepSolver().lastIterations(density, divergence);
                                   // Added up over the steps, because FrameStats divides the
                                   // window's sum by its number of steps.
                                   frame.densityIterations += density;
                                   frame.divergenceIterations += divergence;
                               });
        // Read once after the loop, so the errors are those the frame ended with, whereas the
        // iteration counts cover all of its steps.
        const StepFigures figures = fluid->stepFigures();
        frame.averageDensityError = figures.averageDensityError;
        frame.largestDensityError = figures.largestDensityError;
        frame.steps = clock.stepsThisFrame();
        frame.stepSeconds = clock.stepSecondsThisFrame();
        frame.simulatedSeconds = clock.simulatedSecondsThisFrame();
    }
    // Drawing must see the matrices as this frame's animation left them.
    shownScene->updateWorldMatrix();

    // The surface once per frame at most, and only if the particles moved.
    const qint64 surfaceStart = clock.now();
    frame.surfaceExtracted = shownScene->fluidNode()->updateSurface();
    // Timed with the frame clock's own source, so that a fake clock governs this figure too.
    frame.surfaceSeconds = double(clock.now() - surfaceStart) * 1e-9;

    // Only frames that moved the liquid: a paused frame would repeat the
    // last one under the same time. A liquid that blew up ends the
    // recording with the frames before it.
    frameRecorder.poll();
    if (frameRecorder.isRecording() && !fluid->isFinite())
        frameRecorder.stop();
    if (frameRecorder.isRecording() && frame.steps > 0)
        frameRecorder.recordFrame(*shownScene, frame.simulatedSeconds);
    if (!fluid->isFinite())
        readoutVisible = true;

    // Relies on the program still being bound, which setUpGLState() sees to.
    program.setCamera(*shownScene->camera());
    shownScene->draw(&program);

    if (readoutVisible || helpVisible)
        drawOverlays();
}

QString GLWidget::look() const
{
    if (!shownScene)
        return QString();
    const FluidNode* fluid = shownScene->fluidNode();
    // Draw mode 0 is tested first, since refraction counts only when the surface is drawn.
    if (fluid->drawMode() == 0)
        return QStringLiteral("particles");
    return fluid->material().refracts() ? QStringLiteral("refracting") : QStringLiteral("surface");
}

QString GLWidget::statsLine() const
{
    if (!shownScene)
        return QString();
    // Before the first window is complete the summary is all zeros, and the line prints them.
    return FrameStats::statsLine(stats.summary(), shownScene->preset().label, look(),
                                 shownScene->fluid()->particleStore().count(),
                                 QLatin1String(shownScene->fluid()->solverName()));
}

QString GLWidget::stoppedText(const SPH& fluid)
{
    return QStringLiteral("stopped: the liquid blew up at step %1\n(its numbers are no longer finite);\n"
                          "Backspace starts it again")
        .arg(fluid.failedStep());
}

QString GLWidget::helpText()
{
    // Nothing ties this text to the handlers, so a key changed in keyPressEvent() has to be
    // changed here as well.
    return QStringLiteral("Left drag: orbit the camera\n"
                          "Right drag: zoom\n"
                          "Space + left drag: tip the liquid\n"
                          "Shift + left drag: push the liquid (wheel: ball size)\n"
                          "F held: pour more liquid in\n"
                          "D held: drain liquid away\n"
                          "M: particles / surface\n"
                          "R: grey / refracting\n"
                          "C: container hidden / wireframe / glass\n"
                          "0: stop every particle\n"
                          "P: pause\n"
                          "Backspace: start the liquid again\n"
                          "O: open a scene or mesh file\n"
                          "T: real time / one step per frame\n"
                          "E: start / stop recording to files\n"
                          "I: figures\n"
                          "H: this list");
}

void GLWidget::drawOverlays()
{
    QPainter painter(this);
    // Tells the next paintGL() that QPainter has changed the GL state; a painter used without it
    // would leave the scene drawn with the wrong state.
    painterUsed = true;
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int margin = 8;
    const int padding = 6;
    int left = margin;

    // Draws one panel sized to its text and moves left past it, so the next panel stands beside
    // it. Text 200 pixels wide gives a panel of 212 from x = 8 to 219, and the next starts at 227.
    // The large rectangle only gives the measuring room; the lines break at their newlines.
    auto box = [&](const QString& text) {
        const QRect bounds = metrics.boundingRect(QRect(0, 0, 1000, 1000), Qt::AlignLeft | Qt::AlignTop, text);
        const QRect panel(left, margin, bounds.width() + 2 * padding, bounds.height() + 2 * padding);
        painter.fillRect(panel, QColor(0, 0, 0, 190));
        painter.setPen(Qt::white);
        painter.drawText(panel.adjusted(padding, padding, -padding, -padding), Qt::AlignLeft | Qt::AlignTop, text);
        left = panel.right() + margin;
    };
    if (readoutVisible)
        box(readoutText());
    if (helpVisible)
        box(helpText());
}
void GLWidget::keyPressEvent(QKeyEvent* event)
{
    // Qt reports letters by their upper-case code whatever Shift and Caps
    // Lock say, so one comparison covers both cases.
    switch (event->key()) {
    case Qt::Key_M:
        if (shownScene)
            shownScene->fluidNode()->toggleDrawMode();
        break;
    case Qt::Key_R:
        if (shownScene)
            shownScene->fluidNode()->toggleRefraction();
        break;
    case Qt::Key_C:
        if (shownScene)
            shownScene->container()->cycleLook();
        break;
    case Qt::Key_0:
        if (shownScene)
            shownScene->fluid()->zeroVelocities();
        break;
    case Qt::Key_Space:
        // Holds until any key is released or the focus goes; mouseMoveEvent() then turns the
        // liquid instead of the camera.
        rotateFluid = true;
        break;
    case Qt::Key_P:
        // Painting goes on while paused; only the steps are left out, so the camera still moves.
        paused = !paused;
        break;
    case Qt::Key_Backspace:
        if (shownScene)
            shownScene->fluid()->restart();
        break;
    case Qt::Key_T:
        clock.setRealTime(!clock.isRealTime());
        break;
    case Qt::Key_E:
        // The readout shows where the frames go.
        if (frameRecorder.isRecording()) {
            frameRecorder.stop();
        } else if (shownScene) {
            frameRecorder.start(*shownScene);
            // Stopping leaves the readout open, so it does not return to how it was before the
            // recording.
            readoutVisible = true;
        }
        break;
    case Qt::Key_I:
        readoutVisible = !readoutVisible;
        break;
    case Qt::Key_H:
        helpVisible = !helpVisible;
        break;
    case Qt::Key_O:
        emit openRequested();
        break;
    case Qt::Key_F:
        // Auto-repeat may call this many times while the key is held, which only sets the same
        // state again. keyReleaseEvent() or releaseHolds() ends it.
        if (shownScene)
            shownScene->fluid()->setPouring(true);
        break;
    case Qt::Key_D:
        if (shownScene)
            shownScene->fluid()->setDraining(true);
        break;
    default:
        break;
    }
}

void GLWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // Any URL is let in here, because Qt sends no drop for a drag that was not accepted;
    // dropEvent() picks out the local files.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void GLWidget::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    // A drop of web links alone is left unaccepted and emits nothing; in a mixed drop the links
    // are passed over.
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    emit filesDropped(paths);
}

QString GLWidget::readoutText() const
{
    // Works without a scene too, with no particles and no solver name; the lines after the figures
    // are added only when they have something to say.
    const int particles = shownScene ? shownScene->fluid()->particleStore().count() : 0;
    const QString solver = shownScene ? QLatin1String(shownScene->fluid()->solverName()) : QString();
    QString text = stats.hasSummary() ? FrameStats::readoutText(stats.summary(), particles, solver)
                                      : QStringLiteral("measuring\u2026");
    const QString slow = shownScene && stats.hasSummary()
        ? FrameStats::slowLiquidText(stats.summary(), shownScene->fluid()->maxTimeStep(), shownScene->preset().longestStableStep())
        : QString();
    if (!slow.isEmpty())
        text += QLatin1Char('\n') + slow;
    const QString recording = frameRecorder.statusText();
    if (!recording.isEmpty())
        text += QLatin1Char('\n') + recording;
    // touchText() uses the scene without testing it, so it is called only inside this test.
    if (shownScene) {
        text += QLatin1Char('\n') + touchText();
        if (!shownScene->fluid()->isFinite())
            text += QLatin1Char('\n') + stoppedText(*shownScene->fluid());
    }
    return text;
}

// Needs a shown scene.
QString GLWidget::touchText() const
{
    const SPH* fluid = shownScene->fluid();
    const int count = fluid->particleStore().count();
    QString text = QStringLiteral("tap %1 particles/s, cap %2").arg(QString::number(fluid->tap().rate(), 'f', 0)).arg(fluid->maxParticles());
    if (fluid->isPouring())
        text += count >= fluid->maxParticles() ? QStringLiteral(": at the cap") : QStringLiteral(": pouring");
    if (fluid->isDraining())
        text += QStringLiteral("\ndraining");
    if (push.isActive())
        text += QStringLiteral("\npushing, ball %1 m").arg(QString::number(double(fluid->pusher().radius()), 'f', 3));
    return text;
}

void GLWidget::releaseHolds()
{
    // Cleared even without a scene, as this flag belongs to the view and not to the liquid.
    rotateFluid = false;
    if (!shownScene)
        return;
    if (push.isActive())
        push.end(*shownScene);
    shownScene->fluid()->setPouring(false);
    shownScene->fluid()->setDraining(false);
}

void GLWidget::focusOutEvent(QFocusEvent* event)
{
    // The releases of held keys go elsewhere now.
    releaseHolds();
    QGLWidget::focusOutEvent(event);
}

void GLWidget::wheelEvent(QWheelEvent* event)
{
    // The scene is passed as a pointer because it may be null here.
    push.wheel(shownScene, event->angleDelta().y());
    event->accept();
}

void GLWidget::keyReleaseEvent(QKeyEvent* event)
{
    // Some platforms send a release and a press for each repeat of a held key. Those releases are
    // passed over, so that pouring and draining run on without gaps.
    if (shownScene && !event->isAutoRepeat()) {
        if (event->key() == Qt::Key_F)
            shownScene->fluid()->setPouring(false);
        if (event->key() == Qt::Key_D)
            shownScene->fluid()->setDraining(false);
    }
    // Any release, auto-repeated ones included, ends the fluid-turning mode;
    // the auto-repeated Space press that follows arms it again.
    rotateFluid = false;
}

void GLWidget::mousePressEvent(QMouseEvent* event)
{
    // A set of bits, one for each held button: left is 1 and right is 2, so both together are 3,
    // and releasing the left leaves 2.
    mouseButtons |= int(event->button());
    lastMousePos = event->pos();
    // Shift counts only at the press; the push then lasts until the left button is released,
    // whether or not Shift is still held.
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier) && shownScene)
        push.begin(*shownScene, event->pos().x(), event->pos().y(), width(), height());
}

void GLWidget::mouseReleaseEvent(QMouseEvent* event)
{
    mouseButtons &= ~int(event->button());
    lastMousePos = event->pos();
    if (event->button() == Qt::LeftButton && push.isActive() && shownScene)
        push.end(*shownScene);
}

// Pushing, turning the liquid and orbiting the camera exclude one another, in that order, while
// the right button's zoom comes on top of whichever runs.
void GLWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!shownScene)
        return;

    const int x = event->pos().x();
    const int y = event->pos().y();
    const int dx = x - lastMousePos.x();
    const int dy = y - lastMousePos.y();
    lastMousePos = event->pos();

    // A reference, so the changes below go straight into the camera; the next paint carries them
    // into the world matrices.
    QMatrix4x4& cameraMatrix = shownScene->camera()->localMatrix();

    // While the ball is held, the left drag moves it and nothing else.
    if (push.isActive()) {
        push.moveTo(*shownScene, x, y, width(), height());
    } else if (mouseButtons & Qt::LeftButton) {
        const QMatrix4x4 rotation = ViewDrag::orbit(cameraMatrix, x, y, dx, dy, width(), height());
        if (rotateFluid) {
            // The fluid, and its container with it, turns about the scene
            // origin as the whole scene would have on screen.
            QMatrix4x4& fluidMatrix = shownScene->fluid()->frame();
            // Turning the camera by R changes the view of the liquid from inverse(C) * F to
            // inverse(C) * inverse(R) * F. Giving inverse(R) to the liquid alone therefore moves
            // it on screen exactly as an orbit would, with the camera left where it is.
            fluidMatrix = rotation.inverted() * fluidMatrix;
        } else {
            // The camera orbits the origin at an unchanged distance.
            cameraMatrix = rotation * cameraMatrix;
        }
    }

    // With both buttons held the zoom scales the orbited position.
    if (mouseButtons & Qt::RightButton)
        cameraMatrix.setColumn(3, QVector4D(ViewDrag::zoom(cameraMatrix.column(3).toVector3D(), dy), 1.0f));
}
