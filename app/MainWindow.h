#ifndef LUMEQ_MAINWINDOW_H
#define LUMEQ_MAINWINDOW_H

#include "scene/ScenePreset.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>
#include <vector>

class GLWidget;
class MainWindowUi;
class QFileDialog;
class QListWidgetItem;
class QMessageBox;
class Scene;

// The program's only window: the GL view beside the list of scenes. It owns
// the scenes, one per list row, in list order: the built-in scenes, then
// those opened from files.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // `opened` are scenes read from files before the window opened; they
    // follow the built-in scenes, and the first of them is shown.
    // `unopened` are the lines about files that could not be read then,
    // shown in the same message as any scene that cannot be made.
    explicit MainWindow(const std::vector<ScenePreset>& opened = {}, const QStringList& unopened = {},
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    // Paints one frame of the view at once.
    void step();

    MainWindowUi* widgets() const { return ui; }
    GLWidget* view() const;
    // The scene of a list row; null outside the list.
    Scene* scene(int row) const;
    int sceneCount() const { return int(scenes.size()); }
    // The cap on pouring for every scene, those opened later too; 0: each
    // scene's own.
    void setMaxParticles(int count);

    // The file dialog of O and the message that says why files did not
    // open; null until first needed.
    QFileDialog* fileDialog() const { return openDialog; }
    QMessageBox* errorMessage() const { return errorBox; }

public slots:
    void onSceneListItemClicked(QListWidgetItem* item);
    // Opens scene and mesh files as new scenes at the end of the list and
    // shows the first that opened. A file that cannot be opened changes
    // nothing; the reasons, one line each, appear in a message. Returns how
    // many opened.
    int openFiles(const QStringList& paths);
    // O: a file dialog for scene and mesh files.
    void showOpenDialog();

private:
    // Adds a scene built from `preset` to the end of the list; false with
    // `error` set if there is no memory for it.
    bool addScene(const ScenePreset& preset, QString& error);
    void showRow(int row);
    void reportErrors(const QStringList& lines);

    MainWindowUi* ui;
    std::vector<std::unique_ptr<Scene>> scenes;
    QFileDialog* openDialog = nullptr;
    QMessageBox* errorBox = nullptr;
    int particleCap = 0;
};

#endif
