/*
 * The window keeps three things in step: the scenes it owns, the rows of the list and the scene
 * the view draws. Built-in presets and files both go through addScene(), which appends a scene and
 * its row together, so a row number is also an index into the scenes. Choosing a row, by click or
 * through showRow(), ends in onSceneListItemClicked(), which hands the view a bare pointer.
 * Failures are gathered as lines of text and shown in one message once the rest is done.
 */
#include "app/MainWindow.h"

#include "app/GLWidget.h"
#include "app/MainWindowUi.h"
#include "render/Scene.h"
#include "fluid/SPH.h"
#include "scene/SceneFile.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>

#include <cstdio>
#include <new>

MainWindow::MainWindow(const std::vector<ScenePreset>& opened, const QStringList& unopened, QWidget* parent)
    : QMainWindow(parent)
    , ui(new MainWindowUi)
{
    ui->setupUi(this);
    QStringList errors = unopened;
    // A preset that cannot be built adds a line to the errors and no row, so the rows after it
    // move up by one.
    for (const ScenePreset& preset : ScenePreset::all()) {
        QString error;
        if (!addScene(preset, error))
            errors << error;
    }
    // The row the first opened scene will get. With 5 built-in scenes and 2 opened ones it is 5,
    // below the final size of 7, so row 5 is shown; if none was added the size is still 5 and row
    // 0 is shown.
    const int firstOpened = int(scenes.size());
    for (const ScenePreset& preset : opened) {
        QString error;
        if (!addScene(preset, error))
            errors << error;
    }
    showRow(firstOpened < int(scenes.size()) ? firstOpened : 0);
    show();

    // Centre on the part of the screen that panels and task bars leave free.
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                    QGuiApplication::primaryScreen()->availableGeometry()));

    connect(ui->sceneList, &QListWidget::itemClicked, this, &MainWindow::onSceneListItemClicked);
    connect(ui->glWidget, &GLWidget::openRequested, this, &MainWindow::showOpenDialog);
    connect(ui->glWidget, &GLWidget::filesDropped, this, &MainWindow::openFiles);
    if (!errors.isEmpty())
        reportErrors(errors);
}

MainWindow::~MainWindow()
{
    // The view must not keep the address of a scene that is gone.
    ui->glWidget->setScene(nullptr);
    // The scenes go while the widgets still exist; those are destroyed later, by the base class,
    // as children of the window. Deleting ui frees only the struct of pointers.
    scenes.clear();
    delete ui;
}

GLWidget* MainWindow::view() const
{
    return ui->glWidget;
}

Scene* MainWindow::scene(int row) const
{
    if (row < 0 || size_t(row) >= scenes.size())
        return nullptr;
    return scenes[size_t(row)].get();
}

void MainWindow::step()
{
    ui->glWidget->updateGL();
}

bool MainWindow::addScene(const ScenePreset& preset, QString& error)
{
    // The scene is built before its row is added, so running out of memory leaves both the list
    // and the scenes as they were.
    try {
        scenes.push_back(std::make_unique<Scene>(preset));
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("%1: not enough memory for %2 particles").arg(preset.label).arg(preset.particleCount);
        return false;
    }
    // A cap set earlier must reach scenes opened later too; 0 leaves the scene its own.
    if (particleCap > 0)
        scenes.back()->fluid()->setMaxParticles(particleCap);
    ui->sceneList->addItem(preset.label);
    return true;
}

void MainWindow::setMaxParticles(int count)
{
    particleCap = count;
    for (const std::unique_ptr<Scene>& scene : scenes)
        scene->fluid()->setMaxParticles(count);
}

// Selecting a row in code does not emit itemClicked, so the slot is called by hand.
void MainWindow::showRow(int row)
{
    ui->sceneList->setCurrentRow(row);
    onSceneListItemClicked(ui->sceneList->currentItem());
}

int MainWindow::openFiles(const QStringList& paths)
{
    QStringList errors;
    int firstOpened = -1;
    for (const QString& path : paths) {
        ScenePreset preset;
        QString error;
        // addScene() runs only if the file was read, so the error comes from whichever of the two
        // failed.
        if (!SceneFile::open(path, preset, error) || !addScene(preset, error)) {
            errors << error;
            continue;
        }
        if (firstOpened < 0)
            firstOpened = int(scenes.size()) - 1;
    }
    if (firstOpened >= 0)
        showRow(firstOpened);
    if (!errors.isEmpty())
        reportErrors(errors);
    // Scenes are only ever appended, so those from firstOpened on are the new ones: with 6 scenes
    // before and one of three files failing, 8 - 6 gives 2.
    return firstOpened < 0 ? 0 : int(scenes.size()) - firstOpened;
}

void MainWindow::showOpenDialog()
{
    if (!openDialog) {
        openDialog = new QFileDialog(this, QStringLiteral("Open scene or mesh files"));
        openDialog->setObjectName(QStringLiteral("openDialog"));
        openDialog->setFileMode(QFileDialog::ExistingFiles);
        openDialog->setNameFilters(SceneFile::nameFilters());
        // Not modal, so that the liquid goes on while the user looks.
        connect(openDialog, &QFileDialog::filesSelected, this, &MainWindow::openFiles);
    }
    openDialog->show();
    openDialog->raise();
}

void MainWindow::reportErrors(const QStringList& lines)
{
    for (const QString& line : lines)
        std::fprintf(stderr, "lumeq: %s\n", qPrintable(line));
    // One box serves every report, so a new report replaces the text of one still open.
    if (!errorBox) {
        errorBox = new QMessageBox(QMessageBox::Warning, QStringLiteral("Lumeq"), QString(), QMessageBox::Ok, this);
        errorBox->setObjectName(QStringLiteral("openError"));
        errorBox->setModal(false);
    }
    errorBox->setText(lines.size() == 1 ? QStringLiteral("This file could not be opened:")
                                        : QStringLiteral("These files could not be opened:"));
    errorBox->setInformativeText(lines.join(QLatin1Char('\n')));
    errorBox->show();
}

void MainWindow::onSceneListItemClicked(QListWidgetItem* item)
{
    // No item, as when the list is empty, leaves the view without a scene.
    ui->glWidget->setScene(item ? scene(ui->sceneList->row(item)) : nullptr);
}
