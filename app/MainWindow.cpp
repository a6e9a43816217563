#include "app/MainWindow.h"

#include "app/GLWidget.h"
#include "app/MainWindowUi.h"
#include "scene/Scene.h"
#include "scene/ScenePreset.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QStyle>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , ui(new MainWindowUi)
{
    ui->setupUi(this);
    populateScenes();
    show();

    // Centre on the part of the screen that panels and task bars leave free.
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                    QGuiApplication::primaryScreen()->availableGeometry()));

    connect(ui->sceneList, &QListWidget::itemClicked, this, &MainWindow::onSceneListItemClicked);
}

MainWindow::~MainWindow()
{
    // The view must not keep the address of a scene that is gone.
    ui->glWidget->setScene(nullptr);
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

void MainWindow::populateScenes()
{
    // Created in list order: every fluid draws its starting positions from
    // the one unseeded rand() sequence, so this order fixes them all.
    for (const ScenePreset& preset : ScenePreset::all()) {
        scenes.push_back(preset.createScene());
        ui->sceneList->addItem(QString::fromLatin1(preset.label));
    }
    ui->sceneList->setCurrentRow(0);
    onSceneListItemClicked(ui->sceneList->currentItem());
}

void MainWindow::onSceneListItemClicked(QListWidgetItem* item)
{
    ui->glWidget->setScene(item ? scene(ui->sceneList->row(item)) : nullptr);
}
