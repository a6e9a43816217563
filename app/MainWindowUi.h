#ifndef LUMEQ_MAINWINDOWUI_H
#define LUMEQ_MAINWINDOWUI_H

class GLWidget;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QMainWindow;
class QVBoxLayout;
class QWidget;

// The main window's widgets. The pointers do not own: every widget and layout
// belongs to Qt's parent-child tree below the window.
class MainWindowUi
{
public:
    QWidget* centralWidget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    GLWidget* glWidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* label = nullptr;
    QListWidget* sceneList = nullptr;

    // Builds the view on the left and the "Scenes" column on the right.
    void setupUi(QMainWindow* window);
    void retranslateUi(QMainWindow* window);
};

#endif
