#include "ReliabilitySupport.h"
#include "tests/support/WindowFixture.h"

#include "app/GLWidget.h"
#include "app/MainWindow.h"
#include "render/Camera.h"
#include "render/Scene.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QSet>
#include <QTest>
#include <QVector4D>

#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>

// Thousands of random key presses and releases, button presses, pointer
// moves with huge jumps, releases, window resizes down to nothing and up to
// far beyond the screen, and clicks on the scene list, sent to the real
// main window between its frames. The program must go on painting, and the
// camera's and fluid's matrices must stay finite and invertible.
//
// LUMEQ_FUZZ_EVENTS sets the number of events, LUMEQ_FUZZ_SEED the seed.

namespace {

// Every turn is a rotation, so a determinant far from 1 means the matrices
// have degenerated.
std::string matrixFault(const char* name, const QMatrix4x4& m)
{
    std::ostringstream out;
    for (int i = 0; i < 16; ++i) {
        if (!std::isfinite(m.constData()[i])) {
            out << name << " has a non-finite entry";
            return out.str();
        }
    }
    bool invertible = false;
    m.inverted(&invertible);
    const double determinant = m.determinant();
    if (!invertible || !(std::fabs(determinant) > 1e-6)) {
        out << name << " is singular (determinant " << determinant << ")";
        return out.str();
    }
    return std::string();
}

std::string sceneFault(Scene* scene)
{
    const Camera* camera = scene->camera();
    for (const std::string& fault :
         { matrixFault("camera local matrix", camera->localMatrix()),
           matrixFault("camera world matrix", camera->worldMatrix()),
           matrixFault("camera projection", camera->projectionMatrix()),
           matrixFault("fluid local matrix", scene->fluid()->frame()),
           matrixFault("fluid world matrix", scene->fluid()->worldMatrix()) }) {
        if (!fault.empty())
            return fault;
    }
    // The fluid turns only by rotations: its 3x3 block keeps determinant 1.
    QMatrix4x4 block = scene->fluid()->frame();
    block.setColumn(3, QVector4D(0.0f, 0.0f, 0.0f, 1.0f));
    block.setRow(3, QVector4D(0.0f, 0.0f, 0.0f, 1.0f));
    const double turn = block.determinant();
    if (!(std::fabs(turn - 1.0) < 1e-2)) {
        std::ostringstream out;
        out << "fluid turn has determinant " << turn;
        return out.str();
    }
    return std::string();
}

// Distinct colours in a frame read back from the view.
int distinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

class Fuzz : public WindowFixture
{
protected:
    // One turn of the program's main loop.
    void frame()
    {
        QApplication::processEvents();
        window->step();
    }
};

const Qt::Key fuzzKeys[] = { Qt::Key_M,     Qt::Key_R,      Qt::Key_0,     Qt::Key_Space,  Qt::Key_P,
                             Qt::Key_Backspace, Qt::Key_T,  Qt::Key_I,     Qt::Key_H,      Qt::Key_A,
                             Qt::Key_Escape, Qt::Key_Shift, Qt::Key_Return, Qt::Key_F1,    Qt::Key_Left,
                             Qt::Key_9,      Qt::Key_C };
const Qt::MouseButton fuzzButtons[] = { Qt::LeftButton, Qt::RightButton, Qt::MiddleButton };

TEST_F(Fuzz, RandomInputKeepsThePictureAndEveryMatrixSound)
{
    const unsigned seed = environmentNumber("LUMEQ_FUZZ_SEED", 1);
    const int events = environmentNumber("LUMEQ_FUZZ_EVENTS", 1000);
    std::mt19937 random(seed);
    auto between = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(random); };

    int framesPainted = 0;
    int pictureChecks = 0;
    int highResFrames = 0;
    for (int e = 0; e < events; ++e) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", event " << e);
        const int kind = between(0, 99);
        const QPoint inside(between(0, std::max(0, view->width() - 1)), between(0, std::max(0, view->height() - 1)));
        if (kind < 20) {
            // A key: the five that act, and others that must do nothing.
            const Qt::Key key = fuzzKeys[between(0, int(sizeof(fuzzKeys) / sizeof(fuzzKeys[0])) - 1)];
            const bool press = between(0, 1) == 0;
            const bool autoRepeat = between(0, 3) == 0;
            const Qt::KeyboardModifiers modifiers = between(0, 4) == 0 ? Qt::ShiftModifier : Qt::NoModifier;
            QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, key, modifiers, QString(), autoRepeat);
            QApplication::sendEvent(view, &event);
        } else if (kind < 30) {
            QTest::mousePress(view, fuzzButtons[between(0, 2)], Qt::NoModifier, inside);
        } else if (kind < 38) {
            QTest::mouseRelease(view, fuzzButtons[between(0, 2)], Qt::NoModifier, inside);
        } else if (kind < 75) {
            // Pointer moves: mostly small steps, some huge jumps anywhere in
            // the range of X coordinates.
            QPoint to = view->lastMousePosition() + QPoint(between(-40, 40), between(-40, 40));
            if (between(0, 5) == 0)
                to = QPoint(between(-32768, 32767), between(-32768, 32767));
            QMouseEvent event(QEvent::MouseMove, QPointF(to), QPointF(view->mapToGlobal(to)), Qt::NoButton,
                              Qt::MouseButtons(view->heldMouseButtons()), Qt::NoModifier);
            QApplication::sendEvent(view, &event);
        } else if (kind < 80) {
            // Resizes, down to nothing and far beyond the screen; the view
            // itself too, which the layout puts right again later.
            const int choice = between(0, 3);
            if (choice == 0)
                window->resize(0, 0);
            else if (choice == 1)
                view->resize(between(0, 3), between(0, 3));
            else
                window->resize(between(0, 2600), between(0, 1800));
        } else if (kind < 86) {
            // A click on the list: on an entry, or below them all.
            const int row = between(0, list->count());
            const QPoint at = row < list->count() ? list->visualItemRect(list->item(row)).center()
                                                  : QPoint(list->viewport()->width() / 2, list->viewport()->height() - 2);
            QTest::mouseClick(list->viewport(), between(0, 4) == 0 ? Qt::RightButton : Qt::LeftButton,
                              Qt::NoModifier, at);
        } else {
            frame();
            ++framesPainted;
            Scene* shown = view->currentScene();
            ASSERT_NE(nullptr, shown);
            highResFrames += shown == sceneAt(3);
            const std::string fault = sceneFault(shown);
            ASSERT_TRUE(fault.empty()) << fault;
            // The picture: the sky box alone shows many colours.
            if (view->width() >= 120 && view->height() >= 120 && between(0, 9) == 0) {
                const QImage picture = view->grabFrameBuffer();
                EXPECT_GT(distinctColours(picture), 10) << view->width() << " x " << view->height();
                ++pictureChecks;
            }
        }
    }

    // Every scene, shown or not, still has sound matrices and a sound fluid.
    for (int row = 0; row < list->count(); ++row) {
        Scene* scene = sceneAt(row);
        scene->updateWorldMatrix();
        const std::string fault = sceneFault(scene);
        EXPECT_TRUE(fault.empty()) << "row " << row << ": " << fault;
        const std::string broken =
            brokenInvariant(*scene->fluid(), scene->fluid()->particleStore().count());
        EXPECT_TRUE(broken.empty()) << "row " << row << ": " << broken;
    }
    EXPECT_GT(framesPainted, events / 20);
    EXPECT_GT(pictureChecks, 0);
    std::printf("[ fuzz     ] seed %u: %d events, %d frames (%d high resolution), %d pictures checked\n", seed,
                events, framesPainted, highResFrames, pictureChecks);

    // Closing still ends the loop.
    window->close();
    EXPECT_TRUE(window->isHidden());
}

} // namespace
