#include "fluid/SPH.h"
#include "render/ContainerNode.h"
#include "render/Scene.h"
#include "render/ShaderProgram.h"
#include "scene/SceneFile.h"
#include "scene/ScenePreset.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGLWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

// The container's drawing alone, in each look, over a scene's liquid drawn
// as particles, in a window of the program's size as the view sees it at
// start. The looks take turns frame by frame, so that other work on the
// machine disturbs each alike, and every draw is finished (glFinish)
// before the clock is read. Prints per look the median and the least
// milliseconds, and the liquid's own drawing for scale.
//   bench_container_draw [scene 0-3 or a scene file] [frames]

namespace {

class View : public QGLWidget
{
public:
    View() { resize(1024, 600); }

protected:
    void initializeGL() override {}
    void resizeGL(int, int) override {}
    void paintGL() override {}
};

double elapsedMs(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) * 1e-6;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("0");
    const int frames = argc > 2 ? std::atoi(argv[2]) : 40;
    ScenePreset preset;
    bool isIndex = false;
    const int index = which.toInt(&isIndex);
    QString error;
    if (isIndex && index >= 0 && index <= 3) {
        preset = ScenePreset::all()[size_t(index)];
    } else if (isIndex || !SceneFile::open(which, preset, error)) {
        std::fprintf(stderr, "usage: bench_container_draw [scene 0-3 or a scene file] [frames]\n%s\n", qPrintable(error));
        return 2;
    }
    if (frames < 1)
        return 2;

    View view;
    view.show();
    view.makeCurrent();
    const std::unique_ptr<Scene> scene = std::make_unique<Scene>(preset);
    SPH& fluid = *scene->fluid();
    // Half a second of sloshing, as the liquid looks after a start.
    for (float t = 0.0f; t < 0.5f; t += fluid.maxTimeStep())
        fluid.step(fluid.maxTimeStep());
    scene->resize(unsigned(view.width()), unsigned(view.height()));
    scene->updateWorldMatrix();
    glViewport(0, 0, view.width(), view.height());
    glEnable(GL_DEPTH_TEST);
    ShaderProgram meshes;
    meshes.build();
    meshes.bind();
    meshes.setCamera(*scene->camera());

    using Look = ContainerNode::Look;
    const Look looks[] = { Look::Hidden, Look::Wireframe, Look::Glass };
    std::vector<double> liquid;
    std::vector<double> times[3];
    for (int frame = 0; frame < frames + 2; ++frame) {
        for (int look = 0; look < 3; ++look) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            QElapsedTimer timer;
            timer.start();
            scene->fluidNode()->draw(&meshes);
            glFinish();
            const double liquidMs = elapsedMs(timer);
            scene->container()->setLook(looks[look]);
            timer.restart();
            scene->container()->draw(&meshes);
            glFinish();
            // The first frames build the programs and the buffers.
            if (frame >= 2) {
                times[look].push_back(elapsedMs(timer));
                liquid.push_back(liquidMs);
            }
        }
    }
    std::sort(liquid.begin(), liquid.end());
    std::printf("scene=\"%s\" liquid_draw_ms=%.2f", qPrintable(preset.label), liquid[liquid.size() / 2]);
    for (int look = 0; look < 3; ++look) {
        std::sort(times[look].begin(), times[look].end());
        std::printf(" %s_ms=%.2f %s_least_ms=%.2f", ContainerNode::lookName(looks[look]),
                    times[look][times[look].size() / 2], ContainerNode::lookName(looks[look]), times[look].front());
    }
    std::printf(" lines=%d\n", scene->container()->lineCount());
    return 0;
}
