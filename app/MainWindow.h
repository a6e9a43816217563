#ifndef LUMEQ_MAINWINDOW_H
#define LUMEQ_MAINWINDOW_H

#include <QMainWindow>

class GLWidget;
class MainWindowUi;
class QListWidgetItem;

// The program's only window: the GL view beside the list of scenes. It owns
// the scenes; each list item holds the address of its scene.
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

public slots:
    void onSceneListItemClicked(QListWidgetItem* item);

private:
    void populateScenes();

    MainWindowUi* ui;
};

#endif
