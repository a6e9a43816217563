/*
 * Opens scene and mesh files through each way in: a drop on the view, the file dialog, and the
 * arguments of the window's constructor. Files are written to a temporary folder, handed over, and
 * then looked for in the list after the four built-in scenes, so the first new one is row 4. Files
 * that fail add no row and are named in one message box. The tests also check that scenes already
 * there keep their particles, and that a liquid that blows up stops without harming the others.
 */
#include "tests/support/WindowFixture.h"

#include "Geometry/Mesh.h"
#include "scene/SceneFile.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <cmath>

// Opening scene and mesh files in the real window: dropped on the view,
// chosen with O, or named when the window opens.

namespace {

// Serves both as a file to drop and as text handed straight to the parser. Its name becomes the
// list entry, while a mesh, which carries no such name, is listed by its file name.
const char* const goodScene = R"({
    "name": "Dropped box",
    "container": { "shape": "cube", "scale": [1.2, 0.8, 0.8] },
    "fluid": { "particles": 800, "fill": 0.5 }
})";

// A closed cube of twelve triangles, as a plain OBJ file.
const char* const cubeObj = "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                            "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\n"
                            "f 4 7 3\nf 4 8 7\nf 1 5 8\nf 1 8 4\nf 2 3 7\nf 2 7 6\n";

// Adds a scratch folder and a simulated drag to the window fixture. The tests at the end that need
// their own constructor arguments build a window themselves and do without it.
class OpenScenesTest : public WindowFixture
{
protected:
    QString write(const QString& name, const QByteArray& text)
    {
        // The file is closed when the QFile goes out of scope, so its text is complete on disk by
        // the time the caller uses the path. A failed open is only an EXPECT, because gtest's
        // ASSERT macros cannot be used in a function that returns a value.
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    // What a file manager's drag does: enter, then drop, on the view.
    bool drop(const QStringList& paths)
    {
        // The events keep only a pointer to this data, so it has to outlive both. The result says
        // that the view took the drag and the drop, not that any file could be opened: a missing
        // file still gives true.
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
        const QPoint at = view->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &dropped);
        return dropped.isAccepted();
    }

    // Removed with everything in it when the fixture is destroyed.
    QTemporaryDir folder;
};

} // namespace

TEST_F(OpenScenesTest, DroppedFilesBecomeScenesAfterTheBuiltInOnesAndBadOnesAreNamedInAMessage)
{
    const QString scene = write(QStringLiteral("box.json"), goodScene);
    const QString mesh = write(QStringLiteral("crate.obj"), cubeObj);
    // The value 7 is what the parser objects to. It stands in column 11 of the second line, after
    // a space, the quoted key, a colon and another space, which gives the :2:11: expected below.
    const QString bad = write(QStringLiteral("bad.json"), "{ \"container\": { \"shape\": \"cube\" },\n \"fluid\": 7 }");
    frames(3);
    Scene* before = shown();
    const QVector<QVector3D> shownBefore = positions(before->fluid());

    // The bad file comes first on purpose of order: it must neither stop the two after it nor
    // leave a gap in the rows, so the scene lands in row 4 and the mesh in row 5.
    ASSERT_TRUE(drop({ bad, scene, mesh }));
    ASSERT_EQ(list->count(), 6);
    EXPECT_EQ(list->item(4)->text(), QStringLiteral("Dropped box"));
    EXPECT_EQ(list->item(5)->text(), QStringLiteral("crate"));
    // The first that opened is shown.
    EXPECT_EQ(list->currentRow(), 4);
    EXPECT_EQ(shown(), sceneAt(4));
    EXPECT_EQ(shown()->fluid()->particleStore().count(), 800);
    // The mesh became a container half filled with 3000 particles.
    Scene* crate = sceneAt(5);
    EXPECT_NE(dynamic_cast<const Mesh*>(&crate->container()->shape()), nullptr);
    // The cube's corners lie at y = -1 and y = 1, so half full means that no particle starts above
    // y = 0. This scene has not been shown yet, so these are still its starting positions.
    EXPECT_EQ(crate->fluid()->particleStore().count(), SceneFile::meshParticles);
    for (int i = 0; i < crate->fluid()->particleStore().count(); ++i)
        ASSERT_LE(crate->fluid()->particleStore()[i].position.y(), 0.0f) << "particle " << i;

    // The bad file changed nothing and is named, with its line and column.
    QMessageBox* message = window->errorMessage();
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->objectName(), QStringLiteral("openError"));
    EXPECT_TRUE(message->informativeText().startsWith(bad + QStringLiteral(":2:11: fluid: must be an object")))
        << message->informativeText().toStdString();
    EXPECT_EQ(positions(before->fluid()), shownBefore);

    // The new scene runs in the view like any other.
    const QVector<QVector3D> start = positions(shown()->fluid());
    frames(5);
    EXPECT_NE(positions(shown()->fluid()), start);
}

TEST_F(OpenScenesTest, DropOfNothingButBadFilesKeepsTheListAndTheShownScene)
{
    Scene* before = shown();
    // The path is never written, so opening fails after the drop itself has been accepted.
    ASSERT_TRUE(drop({ folder.filePath(QStringLiteral("missing.stl")) }));
    EXPECT_EQ(list->count(), 4);
    EXPECT_EQ(shown(), before);
    ASSERT_NE(window->errorMessage(), nullptr);
    EXPECT_TRUE(window->errorMessage()->informativeText().contains(QStringLiteral("missing.stl")));
    // The program goes on.
    frames(2);
    EXPECT_EQ(shown(), before);
}

TEST_F(OpenScenesTest, KeyOOpensAFileDialogWhoseChoiceIsOpened)
{
    const QString scene = write(QStringLiteral("box.json"), goodScene);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_O);
    QFileDialog* dialog = window->fileDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->objectName(), QStringLiteral("openDialog"));
    EXPECT_TRUE(dialog->nameFilters().first().contains(QStringLiteral("*.json")));
    EXPECT_TRUE(dialog->nameFilters().first().contains(QStringLiteral("*.stl")));
    // Not modal: the liquid goes on behind it.
    EXPECT_FALSE(dialog->isModal());
    frames(2);

    // Typed into the dialog's file name field, as a user would.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // Qt's own file dialog gives its name field this object name; a native dialog has no such
    // child, so the lookup would then fail.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    // Only the bare file name is typed, so the dialog has to stand in the right folder first.
    dialog->setDirectory(folder.path());
    QTest::keyClicks(name, QFileInfo(scene).fileName());
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_EQ(list->count(), 5);
    EXPECT_EQ(shown(), sceneAt(4));
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(OpenScenesTest, LiquidThatBlowsUpIsStoppedShownAsStoppedAndBackspaceBringsItBack)
{
    // The extreme constants take the particles out of the finite range in the very first step.
    // Three frames are run, yet the step count stays at 1, which shows that a failed liquid is not
    // stepped again.
    const QString stiff = write(QStringLiteral("stiff.json"),
                                R"({ "container": { "shape": "cube" }, "fluid": { "particles": 500 },
                                     "physics": { "stiffness": 1e30, "restDensity": 1e-30 } })");
    ASSERT_TRUE(drop({ stiff }));
    SPH* fluid = shown()->fluid();
    frames(3);
    EXPECT_FALSE(fluid->isFinite());
    EXPECT_EQ(fluid->failedStep(), 1);
    EXPECT_EQ(fluid->stepCount(), 1);
    // The readout comes on and says so.
    EXPECT_TRUE(view->isReadoutVisible());
    EXPECT_TRUE(GLWidget::stoppedText(*fluid).contains(QStringLiteral("blew up at step 1")));

    // The key restarts the shown liquid in place: the same fluid object is finite again, with its
    // step count back at 0. The positions are then checked one by one, not just through
    // isFinite().
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_TRUE(fluid->isFinite());
    EXPECT_EQ(fluid->stepCount(), 0);
    const QVector<QVector3D> start = positions(fluid);
    for (const QVector3D& p : start)
        ASSERT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()));

    // The other scenes never noticed.
    clickRow(0);
    const QVector<QVector3D> sphere = positions(shown()->fluid());
    frames(3);
    EXPECT_TRUE(shown()->fluid()->isFinite());
    EXPECT_NE(positions(shown()->fluid()), sphere);
}

TEST(OpenScenesAtStart, ScenesNamedWhenTheWindowOpensFollowTheBuiltInOnesAndTheFirstIsShown)
{
    ScenePreset a = ScenePreset::cube().withParticleCount(300);
    a.label = QStringLiteral("first");
    ScenePreset b = ScenePreset::sphere().withParticleCount(300);
    b.label = QStringLiteral("second");
    // Presets given here are appended in order after the four built-in scenes, so "first" becomes
    // row 4 and is shown instead of row 0.
    MainWindow window({ a, b });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* list = window.findChild<QListWidget*>(QStringLiteral("sceneList"));
    ASSERT_EQ(list->count(), 6);
    EXPECT_EQ(list->item(4)->text(), QStringLiteral("first"));
    EXPECT_EQ(list->item(5)->text(), QStringLiteral("second"));
    EXPECT_EQ(window.view()->currentScene(), window.scene(4));
}

TEST(OpenScenes, WindowOpenedWithFilesThatCouldNotBeReadNamesThemAllInOneMessage)
{
    // What `lumeq good.json a.json b.stl` hands the window when only the
    // first file could be used.
    ScenePreset preset;
    // Filled by the parser when it fails, and printed by the assertion below so that a broken
    // scene text explains itself.
    QString error;
    ASSERT_TRUE(SceneFile::parse(goodScene, QStringLiteral("good.json"), preset, error)) << error.toStdString();
    const QStringList unopened = { QStringLiteral("a.json:1:1: the file is empty; a scene file holds one JSON object { ... }"),
                                   QStringLiteral("b.stl: the file does not exist") };
    // The second argument holds finished messages, one for each file. They must reach the box
    // unchanged and in order, one to a line, while the good scene still opens as the fifth.
    MainWindow window({ preset }, unopened);
    EXPECT_EQ(window.sceneCount(), 5);
    EXPECT_EQ(window.view()->currentScene(), window.scene(4));
    QMessageBox* message = window.errorMessage();
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("These files could not be opened:"));
    EXPECT_EQ(message->informativeText(), unopened.join(QLatin1Char('\n')));
}
