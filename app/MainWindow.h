#ifndef LUMEQ_MAINWINDOW_H
#define LUMEQ_MAINWINDOW_H

#include <QMainWindow>

#include <memory>
#include <vector>

class GLWidget;
class MainWindowUi;
class QListWidgetItem;
class Scene;

// The program's only window: the GL view beside the list of scenes. It owns
// the scenes, one per list row, in list order.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Paints one frame of the view at once.
    void step();

    MainWindowUi* widgets() const { return ui; }
    GLWidget* view() const;
    // The scene of a list row; null outside the list.
    Scene* scene(int row) const;

public slots:
    void onSceneListItemClicked(QListWidgetItem* item);

private:
    void populateScenes();

    MainWindowUi* ui;
    std::vector<std::unique_ptr<Scene>> scenes;
};

#endif
