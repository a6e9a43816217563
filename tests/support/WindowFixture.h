#ifndef LUMEQ_WINDOWFIXTURE_H
#define LUMEQ_WINDOWFIXTURE_H

#include "app/GLWidget.h"
#include "app/MainWindow.h"
#include "fluid/SPH.h"
#include "render/Scene.h"
#include "scene/Simulation.h"
#include "surface/FluidSurface.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>
#include <QVector>
#include <QVector3D>

#include <memory>

// A real main window with its four scenes, shown on the test's display. The
// X pointer is parked outside the window so that no real motion reaches the
// view while a test sends its own events.
class WindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QCursor::setPos(0, 0);
        window = std::make_unique<MainWindow>();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        view = window->findChild<GLWidget*>(QStringLiteral("glWidget"));
        list = window->findChild<QListWidget*>(QStringLiteral("sceneList"));
        ASSERT_NE(nullptr, view);
        ASSERT_NE(nullptr, list);
        QApplication::processEvents();
    }

    void TearDown() override { window.reset(); }

    Scene* sceneAt(int row) const
    {
        return window->scene(row);
    }

    Scene* shown() const { return view->currentScene(); }

    void clickRow(int row)
    {
        const QRect rect = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }

    static QVector<QVector3D> positions(SPH* fluid)
    {
        QVector<QVector3D> result;
        const ParticleStore& store = fluid->particleStore();
        for (int i = 0; i < store.count(); ++i)
            result.append(store[i].position);
        return result;
    }

    static QVector<QVector3D> velocities(SPH* fluid)
    {
        QVector<QVector3D> result;
        const ParticleStore& store = fluid->particleStore();
        for (int i = 0; i < store.count(); ++i)
            result.append(store[i].velocity);
        return result;
    }

    // Paints `count` frames, each at least a few milliseconds apart so that
    // the fluid's step is never empty.
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            QTest::qSleep(3);
            window->step();
        }
    }

    void press(Qt::MouseButton button, const QPoint& pos)
    {
        QTest::mousePress(view, button, Qt::NoModifier, pos);
    }

    void release(Qt::MouseButton button, const QPoint& pos)
    {
        QTest::mouseRelease(view, button, Qt::NoModifier, pos);
    }

    // A pointer move delivered straight to the view, like the X server's
    // motion events with mouse tracking on.
    void move(const QPoint& pos)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(view->mapToGlobal(pos)), Qt::NoButton,
                          QApplication::mouseButtons(), Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }

    std::unique_ptr<MainWindow> window;
    GLWidget* view = nullptr;
    QListWidget* list = nullptr;
};

#endif
