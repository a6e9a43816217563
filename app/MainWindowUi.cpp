/*
 * Builds the window's widget tree: a central widget whose horizontal layout holds the GL view and,
 * beside it, a column with a label above the scene list. setupUi() creates everything and then
 * calls retranslateUi() for the visible text, so the pointers are usable only after setupUi() has
 * run.
 */
#include "app/MainWindowUi.h"

#include "app/GLWidget.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMetaObject>
#include <QVBoxLayout>

void MainWindowUi::setupUi(QMainWindow* window)
{
    // A name the caller has already given is kept.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("MainWindow"));
    window->resize(1024, 600);
    window->setFocusPolicy(Qt::StrongFocus);

    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    centralWidget->setFocusPolicy(Qt::NoFocus);

    horizontalLayout = new QHBoxLayout(centralWidget);
    horizontalLayout->setSpacing(6);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    glWidget = new GLWidget(centralWidget);
    glWidget->setObjectName(QStringLiteral("glWidget"));
    // The view's size hint is its minimum and it asks for spare room both ways, while the column
    // beside it does not ask for width, so a wider window widens the view.
    QSizePolicy viewPolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    viewPolicy.setHorizontalStretch(0);
    viewPolicy.setVerticalStretch(0);
    // setSizePolicy() replaces the whole policy, so the widget's own height-for-width flag is
    // copied over first; the label and the list do the same.
    viewPolicy.setHeightForWidth(glWidget->sizePolicy().hasHeightForWidth());
    glWidget->setSizePolicy(viewPolicy);
    // Moves without a button still keep the last pointer position current.
    glWidget->setMouseTracking(true);
    glWidget->setFocusPolicy(Qt::StrongFocus);
    horizontalLayout->addWidget(glWidget);

    // Made without a parent; addLayout() below gives it to the horizontal layout, which then owns
    // it.
    verticalLayout = new QVBoxLayout();
    verticalLayout->setSpacing(6);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSizeConstraint(QLayout::SetMinimumSize);
    // The -1 leaves the left margin for Qt to choose; the other sides get 3 pixels.
    verticalLayout->setContentsMargins(-1, 3, 3, 3);

    label = new QLabel(centralWidget);
    label->setObjectName(QStringLiteral("label"));
    QSizePolicy labelPolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    labelPolicy.setHorizontalStretch(0);
    labelPolicy.setVerticalStretch(0);
    labelPolicy.setHeightForWidth(label->sizePolicy().hasHeightForWidth());
    label->setSizePolicy(labelPolicy);
    verticalLayout->addWidget(label);

    sceneList = new QListWidget(centralWidget);
    sceneList->setObjectName(QStringLiteral("sceneList"));
    QSizePolicy listPolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    listPolicy.setHorizontalStretch(0);
    listPolicy.setVerticalStretch(0);
    listPolicy.setHeightForWidth(sceneList->sizePolicy().hasHeightForWidth());
    sceneList->setSizePolicy(listPolicy);
    // The keys belong to the view; the list must never take them.
    sceneList->setFocusPolicy(Qt::NoFocus);
    verticalLayout->addWidget(sceneList);

    horizontalLayout->addLayout(verticalLayout);

    window->setCentralWidget(centralWidget);

    // Must follow the creation of the label, whose text it sets.
    retranslateUi(window);

    // Matches slots named on_object_signal to child object names, so it runs once the names are
    // set. MainWindow's slots lack that form and are connected in its constructor.
    QMetaObject::connectSlotsByName(window);
}

void MainWindowUi::retranslateUi(QMainWindow* window)
{
    window->setWindowTitle(QCoreApplication::translate("MainWindow", "Lumeq", nullptr));
    label->setText(QCoreApplication::translate("MainWindow", "Scenes", nullptr));
}
