#include "app/WaitPolicy.h"
#include "fluid/SPH.h"
#include "render/ShaderProgram.h"
#include "render/Camera.h"
#include "render/Scene.h"
#include "scene/ScenePreset.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGLWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// The particle look's drawing alone: the fluid of one scene drawn as
// spheres into a window of the program's size, as the view sees it at
// start, each frame finished (glFinish) before the clock is read. Prints
// the median and the least milliseconds per frame (the least is the
// figure that other work on the machine disturbs least). The same file builds against older
// trees, to time them against this one in turn.
//   bench_particle_draw [scene 0-3] [frames] [settling steps]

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

// How the renderer drew the last frame, where it can say so.
template <typename Fluid>
auto drawnLine(const Fluid& fluid, int) -> decltype(fluid.particleRenderer().hiddenPoints(), std::string())
{
    const auto& renderer = fluid.particleRenderer();
    return " points=" + std::to_string(renderer.pointsDrawn()) + " squares=" + std::to_string(renderer.squaresDrawn())
        + " hidden=" + std::to_string(renderer.hiddenPoints());
}

template <typename Fluid>
std::string drawnLine(const Fluid&, long)
{
    return std::string();
}

template <typename Fluid>
std::string drawnLine(const Fluid& fluid)
{
    return drawnLine(fluid, 0);
}

} // namespace

int main(int argc, char** argv)
{
    // Idle OpenMP workers wait as in the program's own runs.
    WaitPolicy::apply(argv);
    QApplication application(argc, argv);
    const int index = argc > 1 ? std::atoi(argv[1]) : 3;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 40;
    const int settle = argc > 3 ? std::atoi(argv[3]) : 100;
    if (index < 0 || index > 3 || frames < 1 || settle < 0) {
        std::fprintf(stderr, "usage: bench_particle_draw [scene 0-3] [frames] [settling steps]\n");
        return 2;
    }
    View view;
    view.show();
    view.makeCurrent();
    std::srand(1);
    const std::unique_ptr<Scene> scene = std::make_unique<Scene>(ScenePreset::all()[size_t(index)]);
    SPH& fluid = *scene->fluid();
    for (int s = 0; s < settle; ++s)
        fluid.step(fluid.maxTimeStep());
    scene->resize(unsigned(view.width()), unsigned(view.height()));
    scene->updateWorldMatrix();
    glViewport(0, 0, view.width(), view.height());
    glEnable(GL_DEPTH_TEST);
    ShaderProgram meshes;
    meshes.build();
    meshes.bind();
    meshes.setCamera(*scene->camera());

    std::vector<double> times;
    for (int frame = 0; frame < frames + 3; ++frame) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        QElapsedTimer timer;
        timer.start();
        scene->fluidNode()->draw(&meshes);
        glFinish();
        // The first frames build the programs and grow the buffer.
        if (frame >= 3)
            times.push_back(double(timer.nsecsElapsed()) * 1e-6);
    }
    std::sort(times.begin(), times.end());
    std::printf("particle_draw_ms=%.2f least_ms=%.2f particles=%d%s\n", times[times.size() / 2], times.front(),
                fluid.particleStore().count(), drawnLine(fluid).c_str());
    return 0;
}
