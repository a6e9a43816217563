#include "tests/support/WindowFixture.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <string>

// Renders every scene after a stretch of simulated time in each of the three
// looks and checks that the frames show what they should. With
// LUMEQ_SCREENSHOT_DIR set, one second is simulated and the frames are saved
// there as PNG files (`make screenshots`).

namespace {

struct SceneShot {
    int row;
    const char* name;
};

const SceneShot sceneShots[] = {
    {0, "sphere"},
    {1, "cube"},
    {2, "cylinder"},
    {3, "sphere-high-resolution"},
};

struct Look {
    const char* name;
    unsigned drawMode;
    bool refracting;
};

const Look looks[] = {
    {"particles", 0, false},
    {"surface", 1, false},
    {"refraction", 1, true},
};

QString screenshotDirectory()
{
    return qEnvironmentVariable("LUMEQ_SCREENSHOT_DIR");
}

// Mean colour of a rectangle of the image.
QColor meanColour(const QImage& image, const QRect& rect)
{
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            r += qRed(pixel);
            g += qGreen(pixel);
            b += qBlue(pixel);
            ++n;
        }
    }
    return QColor(int(r / n), int(g / n), int(b / n));
}

// Mean over the rectangle of the summed channel differences of two images.
double meanDifference(const QImage& a, const QImage& b, const QRect& rect)
{
    double sum = 0;
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            ++n;
        }
    }
    return sum / n;
}

bool bluish(QRgb pixel)
{
    return qBlue(pixel) > qRed(pixel) + 30;
}

bool whitish(QRgb pixel)
{
    return qRed(pixel) > 180 && qGreen(pixel) > 180 && qBlue(pixel) > 180;
}

} // namespace

class ScreenshotTest : public WindowFixture
{
protected:
    void key(int code)
    {
        QTest::keyClick(view, Qt::Key(code));
    }

    // One frame, read back from the front buffer after its swap.
    QImage frame()
    {
        window->step();
        view->makeCurrent();
        glFinish();
        glReadBuffer(GL_BACK);
        QImage image = view->grabFrameBuffer();
        glReadBuffer(GL_BACK);
        return image.convertToFormat(QImage::Format_RGB32);
    }
};

TEST_F(ScreenshotTest, EveryLookShowsSkyFloorAndFluid)
{
    const QString directory = screenshotDirectory();
    // A second of fluid time for the saved pictures; a shorter settling
    // shows the same things and keeps the test run short.
    const float simulatedSeconds = directory.isEmpty() ? 0.1f : 1.0f;

    // Frames are drawn paused: the fluid moves only by the steps below.
    key(Qt::Key_P);
    ASSERT_TRUE(view->isPaused());

    for (const SceneShot& shot : sceneShots) {
        clickRow(shot.row);
        // The shown scene ran in real time until the pause; start it again
        // so that every run pictures the same liquid.
        key(Qt::Key_Backspace);
        Scene* scene = shown();
        SPH* fluid = scene->fluid();
        // Low enough that the horizon is in view above the fluid.
        scene->camera()->lookAt(QVector3D(0.0f, 0.6f, -2.4f), QVector3D(0, 0, 0), QVector3D(0, 1, 0));

        const float dt = fluid->maxTimeStep();
        for (float t = 0.0f; t + dt * 0.5f < simulatedSeconds; t += dt)
            fluid->step(dt);

        // The same view with the fluid moved beyond the far plane: what lies
        // behind it. The frames are paused, so the move changes no particle.
        fluid->frame().translate(0.0f, 0.0f, 1000.0f);
        const QImage background = frame();
        fluid->frame().setToIdentity();
        const int w = background.width();
        const int h = background.height();
        const QRect middleRect(w / 2 - 20, h / 2 - 20, 41, 41);

        for (const Look& look : looks) {
            const std::string label = std::string(shot.name) + "-" + look.name;
            SCOPED_TRACE(label);
            if (shown()->fluidNode()->drawMode() != look.drawMode)
                key(Qt::Key_M);
            if ((shown()->fluidNode()->material().refractiveIndex() != 1.0f) != look.refracting)
                key(Qt::Key_R);
            ASSERT_EQ(look.drawMode, shown()->fluidNode()->drawMode());

            const QImage image = frame();
            ASSERT_EQ(view->size(), image.size());
            if (!directory.isEmpty()) {
                QDir().mkpath(directory);
                EXPECT_TRUE(image.save(QDir(directory).filePath(QString::fromStdString(label) + ".png")));
            }

            // Sky along the top edge: blue with clouds, never the clear colour.
            const QColor sky = meanColour(image, QRect(0, 0, w, h / 20));
            EXPECT_GT(sky.blue(), sky.red() + 20) << "sky " << qPrintable(sky.name());
            // The floor along the bottom edge: blue and white squares.
            int blueFloor = 0;
            int whiteFloor = 0;
            for (int x = 0; x < w; ++x) {
                blueFloor += bluish(image.pixel(x, h - 3));
                whiteFloor += whitish(image.pixel(x, h - 3));
            }
            EXPECT_GT(blueFloor, w / 10);
            EXPECT_GT(whiteFloor, w / 10);
            // The fluid covers the middle of the view: it looks different
            // from what lies behind it.
            EXPECT_GT(meanDifference(image, background, middleRect), 30.0);
            if (!look.refracting) {
                // Grey: the lit grey material shows no colour of its own.
                const QColor middle = meanColour(image, middleRect);
                EXPECT_LT(std::abs(middle.red() - middle.blue()), 12) << qPrintable(middle.name());
                EXPECT_LT(std::abs(middle.red() - middle.green()), 12) << qPrintable(middle.name());
            }
        }
        // Back to particles and grey for the next scene.
        if (shown()->fluidNode()->drawMode() != 0)
            key(Qt::Key_M);
        if (shown()->fluidNode()->material().refractiveIndex() != 1.0f)
            key(Qt::Key_R);
    }
}

// The program's icon: the refracting liquid of the sphere scene after one
// second, seen from the side and a little above, cut out along its outline
// and scaled into a transparent 256 x 256 square. With LUMEQ_ICON_FILE set it
// is saved there (`make screenshots` writes resources/lumeq.png, the icon
// that `make install` and the package install).
TEST_F(ScreenshotTest, IconIsTheRefractingLiquidCutOutOfItsFrame)
{
    const int iconSize = 256;
    key(Qt::Key_P);
    ASSERT_TRUE(view->isPaused());
    clickRow(0);
    key(Qt::Key_Backspace);
    Scene* scene = shown();
    SPH* fluid = scene->fluid();
    scene->camera()->lookAt(QVector3D(0.8f, 0.1f, -1.3f), QVector3D(0.0f, -0.25f, 0.0f), QVector3D(0, 1, 0));
    const float dt = fluid->maxTimeStep();
    for (float t = 0.0f; t + dt * 0.5f < 1.0f; t += dt)
        fluid->step(dt);

    fluid->frame().translate(0.0f, 0.0f, 1000.0f);
    const QImage background = frame();
    fluid->frame().setToIdentity();
    key(Qt::Key_M);
    ASSERT_EQ(1u, shown()->fluidNode()->drawMode());
    const QImage grey = frame();
    key(Qt::Key_R);
    ASSERT_NE(1.0f, shown()->fluidNode()->material().refractiveIndex());
    const QImage refracting = frame();

    // The outline is where the opaque grey surface hides what lies behind
    // it; the refracting frame shows the background through the liquid, so
    // it cannot tell the two apart itself.
    QImage cutOut = refracting.convertToFormat(QImage::Format_ARGB32);
    int left = cutOut.width(), right = -1, top = cutOut.height(), bottom = -1;
    for (int y = 0; y < cutOut.height(); ++y) {
        for (int x = 0; x < cutOut.width(); ++x) {
            if (meanDifference(grey, background, QRect(x, y, 1, 1)) > 24.0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            } else {
                cutOut.setPixel(x, y, qRgba(0, 0, 0, 0));
            }
        }
    }
    ASSERT_LE(left, right);
    const QRect outline(QPoint(left, top), QPoint(right, bottom));
    // A square centred on the outline with a small margin; copy() fills
    // what lies beyond the frame with transparency.
    const int side = int(std::max(outline.width(), outline.height()) * 1.06);
    const QRect square(outline.center().x() - side / 2, outline.center().y() - side / 2, side, side);
    const QImage icon = cutOut.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                            .copy(square)
                            .scaled(iconSize, iconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32);

    ASSERT_EQ(QSize(iconSize, iconSize), icon.size());
    // The liquid's shape on a transparent square: clear corners, an opaque
    // middle, and liquid over much of the square.
    for (const QPoint& corner : {QPoint(0, 0), QPoint(iconSize - 1, 0), QPoint(0, iconSize - 1),
                                 QPoint(iconSize - 1, iconSize - 1)})
        EXPECT_EQ(0, qAlpha(icon.pixel(corner))) << corner.x() << "," << corner.y();
    EXPECT_EQ(255, qAlpha(icon.pixel(iconSize / 2, iconSize / 2)));
    int opaque = 0, blue = 0, white = 0;
    for (int y = 0; y < iconSize; ++y) {
        for (int x = 0; x < iconSize; ++x) {
            const QRgb pixel = icon.pixel(x, y);
            if (qAlpha(pixel) < 255)
                continue;
            ++opaque;
            blue += bluish(pixel);
            white += whitish(pixel);
        }
    }
    EXPECT_GT(opaque, iconSize * iconSize * 3 / 10);
    EXPECT_LT(opaque, iconSize * iconSize * 9 / 10);
    // Refracting, not grey: the floor's blue and white squares bent through
    // the liquid.
    EXPECT_GT(blue, opaque / 20);
    EXPECT_GT(white, opaque / 20);

    const QString file = qEnvironmentVariable("LUMEQ_ICON_FILE");
    if (!file.isEmpty()) {
        ASSERT_TRUE(icon.save(file));
        EXPECT_EQ(icon, QImage(file).convertToFormat(QImage::Format_ARGB32));
    }
}

// The example scenes of examples/, opened from their files as a user does,
// after a second of sloshing: the mesh container's liquid and the obstacle
// standing in it, as particles and as the refracting surface.
TEST_F(ScreenshotTest, ExampleScenesShowTheirLiquidAndObstacles)
{
    const QString directory = screenshotDirectory();
    const float simulatedSeconds = directory.isEmpty() ? 0.1f : 1.0f;
    key(Qt::Key_P);
    const char* examples[] = { "bowl", "hourglass" };
    for (const char* name : examples) {
        SCOPED_TRACE(name);
        const QString file = QStringLiteral(LUMEQ_SOURCE_DIR "/examples/%1.json").arg(QLatin1String(name));
        ASSERT_EQ(window->openFiles({ file }), 1);
        Scene* scene = shown();
        SPH* fluid = scene->fluid();
        const float dt = fluid->maxTimeStep();
        for (float t = 0.0f; t + dt * 0.5f < simulatedSeconds; t += dt)
            fluid->step(dt);

        // What lies behind the liquid and its obstacles.
        fluid->frame().translate(0.0f, 0.0f, 1000.0f);
        const QImage background = frame();
        fluid->frame().setToIdentity();
        const QRect middle(background.width() / 2 - 30, background.height() / 2 - 10, 61, 61);
        for (const Look& look : looks) {
            if (shown()->fluidNode()->drawMode() != look.drawMode)
                key(Qt::Key_M);
            if ((shown()->fluidNode()->material().refractiveIndex() != 1.0f) != look.refracting)
                key(Qt::Key_R);
            const QImage image = frame();
            if (!directory.isEmpty()) {
                EXPECT_TRUE(image.save(QDir(directory).filePath(QStringLiteral("example-%1-%2.png")
                                                                     .arg(QLatin1String(name), QLatin1String(look.name)))));
            }
            // The opaque looks hide what lies behind; the refracting one
            // bends it, which a thin layer of liquid does only a little.
            EXPECT_GT(meanDifference(image, background, middle), look.refracting ? 3.0 : 20.0) << look.name;
        }
    }
}

// Touching the liquid: the ball pushed through the Sphere scene's liquid,
// the drain taking the Cylinder's liquid and the tap pouring it back.
// Saved as touch-push.png, touch-drain.png and touch-pour.png.
TEST_F(ScreenshotTest, TouchShowsTheBallTheStreamAndTheDrain)
{
    const QString directory = screenshotDirectory();
    key(Qt::Key_P);
    auto save = [&](const QImage& image, const char* name) {
        if (!directory.isEmpty()) {
            EXPECT_TRUE(image.save(QDir(directory).filePath(QLatin1String(name))));
        }
    };

    // Pushing: the ball halfway through the liquid, in the grey surface.
    clickRow(0);
    key(Qt::Key_Backspace);
    SPH* fluid = shown()->fluid();
    shown()->camera()->lookAt(QVector3D(0.0f, 0.9f, -1.8f), QVector3D(0, -0.2f, 0), QVector3D(0, 1, 0));
    for (int s = 0; s < 100; ++s)
        fluid->step(fluid->maxTimeStep());
    key(Qt::Key_M);
    const QImage before = frame();
    fluid->pusher().start(QVector3D(-0.3f, -0.2f, 0.0f), 0.13f);
    for (int s = 0; s < 30; ++s) {
        fluid->pusher().setTarget(QVector3D(0.05f, -0.2f, 0.0f), fluid->maxTimeStep(), 1.5f);
        fluid->step(fluid->maxTimeStep());
    }
    const QImage pushing = frame();
    save(pushing, "touch-push.png");
    EXPECT_GT(meanDifference(pushing, before, QRect(pushing.width() / 3, pushing.height() / 3, pushing.width() / 3,
                                                    pushing.height() / 3)),
              5.0);
    fluid->pusher().stop();
    key(Qt::Key_M);

    // Draining: the Cylinder tipped a little, two seconds of its drain at
    // the lowest point of the rim.
    clickRow(2);
    key(Qt::Key_Backspace);
    fluid = shown()->fluid();
    shown()->camera()->lookAt(QVector3D(0.0f, 0.5f, -2.2f), QVector3D(0, -0.1f, 0), QVector3D(0, 1, 0));
    fluid->frame().rotate(10.0f, 0.0f, 0.0f, 1.0f);
    const int full = fluid->particleStore().count();
    fluid->setDraining(true);
    for (float t = 0.0f; t < 2.0f; t += fluid->maxTimeStep())
        fluid->step(fluid->maxTimeStep());
    const int drained = fluid->particleStore().count();
    EXPECT_LT(drained, full * 3 / 4);
    save(frame(), "touch-drain.png");
    fluid->setDraining(false);

    // Pouring: the tap near the top pours back into the drained Cylinder,
    // pictured half a second in, with the stream on its way down.
    fluid->frame().setToIdentity();
    fluid->setPouring(true);
    for (float t = 0.0f; t < 0.5f; t += fluid->maxTimeStep())
        fluid->step(fluid->maxTimeStep());
    EXPECT_GT(fluid->particleStore().count(), drained);
    save(frame(), "touch-pour.png");
    fluid->setPouring(false);
}

// The hourglass of the examples, whose liquid would seem to float in the
// air, with its container drawn: as lines and as glass, over the grey
// surface. Saved as example-hourglass-wireframe.png and
// example-hourglass-glass.png.
TEST_F(ScreenshotTest, MeshContainerShowsAsWireframeAndAsGlass)
{
    const QString directory = screenshotDirectory();
    const float simulatedSeconds = directory.isEmpty() ? 0.1f : 1.0f;
    key(Qt::Key_P);
    ASSERT_EQ(window->openFiles({ QStringLiteral(LUMEQ_SOURCE_DIR "/examples/hourglass.json") }), 1);
    SPH* fluid = shown()->fluid();
    const float dt = fluid->maxTimeStep();
    for (float t = 0.0f; t + dt * 0.5f < simulatedSeconds; t += dt)
        fluid->step(dt);
    key(Qt::Key_M);
    ASSERT_EQ(1u, shown()->fluidNode()->drawMode());

    const QImage hidden = frame();
    const char* names[] = { "wireframe", "glass" };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        key(Qt::Key_C);
        ASSERT_STREQ(ContainerNode::lookName(shown()->container()->look()), name);
        const QImage image = frame();
        if (!directory.isEmpty()) {
            QDir().mkpath(directory);
            EXPECT_TRUE(image.save(QDir(directory).filePath(QStringLiteral("example-hourglass-%1.png").arg(QLatin1String(name)))));
        }
        // The container's walls reach above and below the liquid: many
        // pixels change.
        int changed = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                changed += image.pixel(x, y) != hidden.pixel(x, y);
        EXPECT_GT(changed, image.width() * image.height() / 100);
    }
    key(Qt::Key_C);
    EXPECT_EQ(frame(), hidden);
}
