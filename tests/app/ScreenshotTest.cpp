#include "WindowFixture.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QtGlobal>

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
        Scene* scene = shown();
        SPH* fluid = scene->fluid();
        // Low enough that the horizon is in view above the fluid.
        scene->camera()->lookAt(QVector3D(0.0f, 0.6f, -2.4f), QVector3D(0, 0, 0), QVector3D(0, 1, 0));

        const float dt = fluid->maxTimeStep();
        for (float t = 0.0f; t + dt * 0.5f < simulatedSeconds; t += dt)
            fluid->step(dt);

        // The same view with the fluid moved beyond the far plane: what lies
        // behind it. The frames are paused, so the move changes no particle.
        fluid->localMatrix().translate(0.0f, 0.0f, 1000.0f);
        const QImage background = frame();
        fluid->localMatrix().setToIdentity();
        const int w = background.width();
        const int h = background.height();
        const QRect middleRect(w / 2 - 20, h / 2 - 20, 41, 41);

        for (const Look& look : looks) {
            const std::string label = std::string(shot.name) + "-" + look.name;
            SCOPED_TRACE(label);
            if (fluid->drawMode() != look.drawMode)
                key(Qt::Key_M);
            if ((fluid->material().refractiveIndex() != 1.0f) != look.refracting)
                key(Qt::Key_R);
            ASSERT_EQ(look.drawMode, fluid->drawMode());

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
        if (fluid->drawMode() != 0)
            key(Qt::Key_M);
        if (fluid->material().refractiveIndex() != 1.0f)
            key(Qt::Key_R);
    }
}
