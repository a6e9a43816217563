/*
 * Runs the real main window and checks its widget tree, layout, scene list and frames. Each test
 * uses the fixture's window, view and list, and most act as a user would: click a row, resize or
 * close the window, run a few frames. They then compare what the view shows with what the list
 * holds. Particle positions taken before and after an action tell whether a fluid moved. A scene's
 * camera must follow the view's size, so that pair is compared after start, click and resize.
 */
#include "tests/support/WindowFixture.h"

#include "Geometry/Geometry.h"
#include "app/MainWindowUi.h"
#include "Geometry/Cube.h"
#include "Geometry/Cylinder.h"
#include "Geometry/Sphere.h"
#include "fluid/SPH.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

#include <cmath>

using MainWindowTest = WindowFixture;

// QRect::center() rounds to whole pixels, so a centred window may still be one pixel off. On an
// area 1921 wide the centre is 960, while a 1024 wide window placed at 448 has its centre at 959.
TEST_F(MainWindowTest, TitleSizeAndCentredOnAvailableArea)
{
    EXPECT_EQ(QStringLiteral("Lumeq"), window->windowTitle());
    EXPECT_EQ(QStringLiteral("MainWindow"), window->objectName());
    EXPECT_EQ(QSize(1024, 600), window->size());
    EXPECT_EQ(Qt::StrongFocus, window->focusPolicy());

    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint offset = window->geometry().center() - available.center();
    EXPECT_LE(std::abs(offset.x()), 1);
    EXPECT_LE(std::abs(offset.y()), 1);
}

TEST_F(MainWindowTest, WidgetTreeByObjectName)
{
    MainWindowUi* ui = window->widgets();
    // Found by object name, so renaming an object breaks this lookup even when the pointers in
    // MainWindowUi stay right. The assertions below stop the test before a missing object is
    // dereferenced.
    QWidget* central = window->findChild<QWidget*>(QStringLiteral("centralWidget"));
    auto* horizontal = window->findChild<QHBoxLayout*>(QStringLiteral("horizontalLayout"));
    auto* vertical = window->findChild<QVBoxLayout*>(QStringLiteral("verticalLayout"));
    auto* label = window->findChild<QLabel*>(QStringLiteral("label"));
    ASSERT_NE(nullptr, central);
    ASSERT_NE(nullptr, horizontal);
    ASSERT_NE(nullptr, vertical);
    ASSERT_NE(nullptr, label);

    EXPECT_EQ(central, ui->centralWidget);
    EXPECT_EQ(horizontal, ui->horizontalLayout);
    EXPECT_EQ(view, ui->glWidget);
    EXPECT_EQ(vertical, ui->verticalLayout);
    EXPECT_EQ(label, ui->label);
    EXPECT_EQ(list, ui->sceneList);

    EXPECT_EQ(central, window->centralWidget());
    EXPECT_EQ(central, view->parentWidget());
    EXPECT_EQ(central, label->parentWidget());
    EXPECT_EQ(central, list->parentWidget());
    EXPECT_EQ(horizontal, central->layout());

    // The view first, then the list column; label above list.
    ASSERT_EQ(2, horizontal->count());
    // The column is a nested layout, so its item answers to layout(), not widget(). itemAt() gives
    // null past the end, which is why each count is asserted before its items are read.
    EXPECT_EQ(view, horizontal->itemAt(0)->widget());
    EXPECT_EQ(vertical, horizontal->itemAt(1)->layout());
    ASSERT_EQ(2, vertical->count());
    EXPECT_EQ(label, vertical->itemAt(0)->widget());
    EXPECT_EQ(list, vertical->itemAt(1)->widget());

    EXPECT_EQ(QStringLiteral("Scenes"), label->text());
}

TEST_F(MainWindowTest, LabelAboveListToTheRightOfView)
{
    auto* label = window->findChild<QLabel*>(QStringLiteral("label"));
    ASSERT_NE(nullptr, label);
    // Label, list and view are all children of the central widget, so their geometries share one
    // coordinate system and can be compared directly. bottom() and right() name the last pixel
    // inside a rectangle, hence the strict comparison for things that lie side by side.
    EXPECT_LE(label->geometry().bottom(), list->geometry().top());
    EXPECT_GT(list->geometry().left(), view->geometry().right());
    EXPECT_GT(label->geometry().left(), view->geometry().right());
    // The view fills the window's height: no margins around it.
    EXPECT_EQ(0, view->geometry().top());
    EXPECT_EQ(0, view->geometry().left());
    EXPECT_EQ(window->centralWidget()->height(), view->height());
    EXPECT_GT(view->width(), list->width());
}

TEST_F(MainWindowTest, PoliciesSpacingsAndMargins)
{
    MainWindowUi* ui = window->widgets();
    // A widget with NoFocus takes no keyboard focus when clicked. Picking a scene in the list
    // therefore leaves the keys with the view.
    EXPECT_EQ(Qt::NoFocus, ui->centralWidget->focusPolicy());
    EXPECT_EQ(Qt::StrongFocus, view->focusPolicy());
    EXPECT_EQ(Qt::NoFocus, list->focusPolicy());
    EXPECT_TRUE(view->hasMouseTracking());

    struct PolicyCase {
        QWidget* widget;
        QSizePolicy::Policy horizontal;
        QSizePolicy::Policy vertical;
    };
    // Minimum lets a widget grow but does not ask for room, while MinimumExpanding does. With
    // every stretch at 0, the policies alone decide: spare width goes to the view, and spare
    // height in the column goes to the list rather than the label.
    const PolicyCase cases[] = {
        {view, QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding},
        {ui->label, QSizePolicy::Minimum, QSizePolicy::Preferred},
        {list, QSizePolicy::Minimum, QSizePolicy::Expanding},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const QSizePolicy policy = cases[i].widget->sizePolicy();
        EXPECT_EQ(cases[i].horizontal, policy.horizontalPolicy()) << "case " << i;
        EXPECT_EQ(cases[i].vertical, policy.verticalPolicy()) << "case " << i;
        EXPECT_EQ(0, policy.horizontalStretch()) << "case " << i;
        EXPECT_EQ(0, policy.verticalStretch()) << "case " << i;
    }

    EXPECT_EQ(6, ui->horizontalLayout->spacing());
    EXPECT_EQ(QMargins(0, 0, 0, 0), ui->horizontalLayout->contentsMargins());
    EXPECT_EQ(6, ui->verticalLayout->spacing());
    EXPECT_EQ(QLayout::SetMinimumSize, ui->verticalLayout->sizeConstraint());
    const QMargins margins = ui->verticalLayout->contentsMargins();
    EXPECT_EQ(3, margins.top());
    EXPECT_EQ(3, margins.right());
    EXPECT_EQ(3, margins.bottom());
}

TEST_F(MainWindowTest, ListHoldsFourScenesInOrderFirstSelectedAndShown)
{
    const char* labels[] = {"Sphere", "Cube", "Cylinder", "Sphere - High resolution"};
    ASSERT_EQ(4, list->count());
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(QString::fromLatin1(labels[row]), list->item(row)->text()) << "row " << row;
        EXPECT_NE(nullptr, sceneAt(row)) << "row " << row;
    }
    // The casts work on pointers, so a wrong shape gives null and a failed check instead of an
    // exception. Rows 0 and 3 are both spheres; the particle count tells the high resolution one.
    EXPECT_NE(nullptr, dynamic_cast<const Sphere*>(&sceneAt(0)->container()->shape()));
    EXPECT_NE(nullptr, dynamic_cast<const Cube*>(&sceneAt(1)->container()->shape()));
    EXPECT_NE(nullptr, dynamic_cast<const Cylinder*>(&sceneAt(2)->container()->shape()));
    EXPECT_NE(nullptr, dynamic_cast<const Sphere*>(&sceneAt(3)->container()->shape()));
    EXPECT_EQ(25000, sceneAt(3)->fluid()->particleStore().count());

    EXPECT_EQ(0, list->currentRow());
    EXPECT_EQ(sceneAt(0), shown());
    // The shown scene's camera has the view's size.
    EXPECT_EQ(unsigned(view->width()), shown()->camera()->width());
    EXPECT_EQ(unsigned(view->height()), shown()->camera()->height());
}

TEST_F(MainWindowTest, ClickSwitchesSceneAndSizesItsCamera)
{
    // The window starts on row 0, so this order makes each click a real switch: 0 to 2, 1, 3 and
    // back to 0.
    for (int row : {2, 1, 3, 0}) {
        clickRow(row);
        EXPECT_EQ(sceneAt(row), shown()) << "row " << row;
        EXPECT_EQ(row, list->currentRow()) << "row " << row;
        EXPECT_EQ(unsigned(view->width()), shown()->camera()->width()) << "row " << row;
        EXPECT_EQ(unsigned(view->height()), shown()->camera()->height()) << "row " << row;
    }
}

TEST_F(MainWindowTest, SwitchingAwayAndBackResumesSameParticles)
{
    // Both snapshots are copies taken before the switch. Scene 1 must move while it is shown,
    // scene 0 must stand still meanwhile, and only the frames after the return may move it again.
    frames(3);
    const QVector<QVector3D> before = positions(sceneAt(0)->fluid());
    const QVector<QVector3D> otherBefore = positions(sceneAt(1)->fluid());

    clickRow(1);
    frames(3);
    EXPECT_NE(otherBefore, positions(sceneAt(1)->fluid()));
    clickRow(0);

    EXPECT_EQ(before, positions(sceneAt(0)->fluid()));
    frames(2);
    EXPECT_NE(before, positions(sceneAt(0)->fluid()));
}

TEST_F(MainWindowTest, ClickingShownEntryOnlyResetsAspect)
{
    frames(2);
    Scene* scene = shown();
    // A size the view never has, so the checks below can only pass if the click sizes the camera
    // again. The placement is read after this call, leaving the click as the only thing that could
    // change it.
    scene->camera()->resize(10, 10);
    const QMatrix4x4 placement = scene->camera()->localMatrix();
    const QVector<QVector3D> before = positions(scene->fluid());

    clickRow(0);

    EXPECT_EQ(scene, shown());
    EXPECT_EQ(unsigned(view->width()), scene->camera()->width());
    EXPECT_EQ(unsigned(view->height()), scene->camera()->height());
    EXPECT_EQ(placement, scene->camera()->localMatrix());
    EXPECT_EQ(before, positions(scene->fluid()));
}

TEST_F(MainWindowTest, EachStepPaintsAFrameWithoutEvents)
{
    const QVector<QVector3D> start = positions(shown()->fluid());
    // The sleep blocks this thread and no events are processed, so the movement can only come from
    // step() itself. Only a lower bound is checked on the frame time, since a busy machine may
    // take longer.
    QThread::msleep(20);
    window->step();
    // The frame measured the 20 ms just slept, and the fluid moved.
    EXPECT_GE(view->frameClock().frameSeconds(), 0.02f);
    const QVector<QVector3D> afterOne = positions(shown()->fluid());
    EXPECT_NE(start, afterOne);
    QThread::msleep(5);
    window->step();
    EXPECT_NE(afterOne, positions(shown()->fluid()));
}

TEST_F(MainWindowTest, FrameDrawsSkyBoxAndFluidButNeverContainer)
{
    for (int row = 0; row < 3; ++row) {
        clickRow(row);
        window->step();
        Scene* scene = shown();
        // The sky box is found by its place among the scene's children, so adding a child ahead of
        // it breaks this test. An existing mesh or a built renderer stands for having been drawn.
        auto* skyBox = dynamic_cast<ShapeNode*>(scene->childObjects().at(1));
        ASSERT_NE(nullptr, skyBox);
        EXPECT_TRUE(skyBox->hasMesh()) << "row " << row;
        EXPECT_TRUE(scene->fluidNode()->particleRenderer().isBuilt()) << "row " << row;
        EXPECT_FALSE(scene->container()->hasMesh()) << "row " << row;
    }
    // Scenes never shown were never drawn.
    EXPECT_FALSE(sceneAt(3)->fluidNode()->particleRenderer().isBuilt());
}

TEST_F(MainWindowTest, ResizeSetsCameraAspectBeforeNextFrame)
{
    // No step() follows: processing the events alone must bring the new size to the camera. The
    // camera ends up 500 high because the view fills the window's whole height.
    window->resize(900, 500);
    QApplication::processEvents();
    ASSERT_EQ(QSize(900, 500), window->size());
    EXPECT_EQ(unsigned(view->width()), shown()->camera()->width());
    EXPECT_EQ(unsigned(view->height()), shown()->camera()->height());
    EXPECT_EQ(500u, shown()->camera()->height());
}

TEST_F(MainWindowTest, CloseHidesWindowAndKeepsScenes)
{
    window->close();
    EXPECT_TRUE(window->isHidden());
    // Closing does not delete the window; the loop ends and main deletes it.
    EXPECT_EQ(4, list->count());
    EXPECT_EQ(sceneAt(0), shown());
}
