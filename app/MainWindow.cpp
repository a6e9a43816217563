#include "app/MainWindow.h"

#include "app/GLWidget.h"
#include "app/MainWindowUi.h"
#include "scene/Scene.h"
#include "scene/SceneCube.h"
#include "scene/SceneCylinder.h"
#include "scene/SceneSphere.h"
#include "scene/SceneSphereHighRes.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QStyle>
#include <QVariant>
#include <QVector>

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
    for (int row = 0; row < ui->sceneList->count(); ++row) {
        void* scene = ui->sceneList->item(row)->data(Qt::UserRole).value<void*>();
        delete static_cast<Scene*>(scene);
    }
    delete ui;
}

GLWidget* MainWindow::view() const
{
    return ui->glWidget;
}

void MainWindow::step()
{
    ui->glWidget->updateGL();
}

void MainWindow::populateScenes()
{
    struct Entry {
        const char* label;
        Scene* scene;
    };
    // Created in list order: every fluid draws its starting positions from
    // the one unseeded rand() sequence, so this order fixes them all.
    // The elements of a braced list are evaluated left to right.
    const QVector<Entry> entries = {
        {"Sphere", new SceneSphere},
        {"Cube", new SceneCube},
        {"Cylinder", new SceneCylinder},
        {"Sphere - High resolution", new SceneSphereHighRes},
    };

    for (const Entry& entry : entries) {
        QListWidgetItem* item = new QListWidgetItem(QString::fromLatin1(entry.label), ui->sceneList);
        item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(entry.scene)));
    }

    ui->sceneList->setCurrentRow(0);
    onSceneListItemClicked(ui->sceneList->currentItem());
}

void MainWindow::onSceneListItemClicked(QListWidgetItem* item)
{
    Scene* scene = nullptr;
    if (item)
        scene = static_cast<Scene*>(item->data(Qt::UserRole).value<void*>());
    ui->glWidget->setScene(scene);
}
