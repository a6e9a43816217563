#include "tests/support/WindowFixture.h"

#include <QFile>
#include <QImage>
#include <QLineF>
#include <QPolygonF>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

// The container's three looks in the real window: C cycles them, a scene
// file names the first, and each is read back from the frame.

namespace {

using Look = ContainerNode::Look;

// The convex hull of points, counter-clockwise (Andrew's monotone chain).
QPolygonF convexHull(std::vector<QPointF> points)
{
    std::sort(points.begin(), points.end(),
              [](const QPointF& a, const QPointF& b) { return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y()); });
    auto cross = [](const QPointF& o, const QPointF& a, const QPointF& b) {
        return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
    };
    std::vector<QPointF> hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0)
            --k;
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0)
            --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    return QPolygonF(QVector<QPointF>(hull.begin(), hull.end()));
}

// Distance from a point to the outline of a polygon.
double distanceToOutline(const QPointF& p, const QPolygonF& outline)
{
    double nearest = 1e9;
    for (int k = 0; k < outline.size(); ++k) {
        const QPointF a = outline[k], b = outline[(k + 1) % outline.size()];
        const QPointF d = b - a;
        const double t = std::clamp(QPointF::dotProduct(p - a, d) / QPointF::dotProduct(d, d), 0.0, 1.0);
        nearest = std::min(nearest, std::hypot(p.x() - a.x() - t * d.x(), p.y() - a.y() - t * d.y()));
    }
    return nearest;
}

// Mean over the rectangle of the summed channel differences of two images.
double meanDifference(const QImage& a, const QImage& b, const QRect& rect)
{
    double sum = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (rect.width() * rect.height());
}

} // namespace

class ContainerLookTest : public WindowFixture
{
protected:
    void key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view, Qt::Key(code), modifiers);
    }

    // One frame, read back after it is drawn.
    QImage frame()
    {
        window->step();
        view->makeCurrent();
        glFinish();
        return view->grabFrameBuffer().convertToFormat(QImage::Format_RGB32);
    }

    // The shown scene's container on screen: the hull of its mesh's
    // vertices as the last frame's camera projects them, in pixels.
    QPolygonF containerOutline()
    {
        const ContainerNode* container = shown()->container();
        const QMatrix4x4 toClip = view->shaderProgram().viewProjectionMatrix() * container->worldMatrix();
        std::vector<QPointF> points;
        for (const QVector3D& v : container->shape().drawnMesh().vertices) {
            const QVector3D ndc = toClip.map(v);
            points.emplace_back((ndc.x() + 1.0) / 2.0 * view->width(), (1.0 - ndc.y()) / 2.0 * view->height());
        }
        return convexHull(points);
    }

    QTemporaryDir folder;
};

TEST_F(ContainerLookTest, CCyclesTheShownScenesContainerAndEachSceneKeepsItsOwn)
{
    // Every built-in scene starts with its container hidden.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(sceneAt(row)->container()->look(), Look::Hidden) << "row " << row;

    const Look cycle[] = { Look::Wireframe, Look::Glass, Look::Hidden, Look::Wireframe };
    for (size_t k = 0; k < 4; ++k) {
        // Shift changes nothing: Qt reports the letter alike.
        key(Qt::Key_C, k % 2 ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(shown()->container()->look(), cycle[k]) << "press " << k;
    }
    // Starting the liquid again leaves the look; the other scenes keep theirs.
    key(Qt::Key_Backspace);
    EXPECT_EQ(shown()->container()->look(), Look::Wireframe);
    clickRow(2);
    EXPECT_EQ(shown()->container()->look(), Look::Hidden);
    key(Qt::Key_C);
    key(Qt::Key_C);
    clickRow(0);
    EXPECT_EQ(shown()->container()->look(), Look::Wireframe);
    EXPECT_EQ(sceneAt(2)->container()->look(), Look::Glass);
    EXPECT_EQ(sceneAt(1)->container()->look(), Look::Hidden);

    EXPECT_TRUE(GLWidget::helpText().contains(QStringLiteral("C: container hidden / wireframe / glass")));
}

// Hidden, the frame is today's; wireframe and glass change the pixels
// along the container's outline and none beyond it; through the glass the
// liquid still shows. The Cube scene, whose liquid fills its container,
// and the bowl of the examples, a mesh with an obstacle standing in it,
// each from its own camera as a user first sees it.
TEST_F(ContainerLookTest, EachLookDrawsTheContainerAtItsOutlineAndGlassShowsTheLiquid)
{
    key(Qt::Key_P);
    for (const char* scene : { "cube", "bowl" }) {
        SCOPED_TRACE(scene);
        if (QByteArray(scene) == "cube") {
            clickRow(1);
            key(Qt::Key_Backspace);
        } else {
            ASSERT_EQ(window->openFiles({ QStringLiteral(LUMEQ_SOURCE_DIR "/examples/bowl.json") }), 1);
        }
        SPH* fluid = shown()->fluid();
        for (int s = 0; s < 10; ++s)
            fluid->step(fluid->maxTimeStep());

        // What lies behind the liquid and its container.
        fluid->frame().translate(0.0f, 0.0f, 1000.0f);
        const QImage background = frame();
        fluid->frame().setToIdentity();
        const QImage hidden = frame();
        const QPolygonF outline = containerOutline();
        ASSERT_GE(outline.size(), 4);
        key(Qt::Key_C);
        const QImage wireframe = frame();
        key(Qt::Key_C);
        const QImage glass = frame();
        key(Qt::Key_C);
        ASSERT_EQ(shown()->container()->look(), Look::Hidden);
        // Back to hidden, the frame is the first one, pixel for pixel.
        EXPECT_EQ(frame(), hidden);

        struct Shown
        {
            const char* name;
            const QImage& image;
        };
        for (const Shown& look : { Shown { "wireframe", wireframe }, Shown { "glass", glass } }) {
            SCOPED_TRACE(look.name);
            // Beyond the outline by more than a pixel and a half, nothing
            // changes.
            int beyond = 0;
            for (int y = 0; y < hidden.height(); ++y)
                for (int x = 0; x < hidden.width(); ++x) {
                    const QPointF centre(x + 0.5, y + 0.5);
                    beyond += look.image.pixel(x, y) != hidden.pixel(x, y)
                        && !outline.containsPoint(centre, Qt::OddEvenFill) && distanceToOutline(centre, outline) > 1.5;
                }
            EXPECT_EQ(beyond, 0);
            // Along the outline, nearly every point has a changed pixel
            // within two pixels of it.
            int points = 0, changed = 0;
            for (int k = 0; k < outline.size(); ++k) {
                const QPointF a = outline[k], b = outline[(k + 1) % outline.size()];
                const int samples = std::max(2, int(QLineF(a, b).length() / 4.0));
                for (int s = 0; s < samples; ++s, ++points) {
                    const QPointF p = a + (b - a) * ((s + 0.5) / samples);
                    bool differs = false;
                    for (int dy = -2; dy <= 2; ++dy)
                        for (int dx = -2; dx <= 2; ++dx) {
                            const int x = int(p.x()) + dx, y = int(p.y()) + dy;
                            if (hidden.rect().contains(x, y))
                                differs = differs || look.image.pixel(x, y) != hidden.pixel(x, y);
                        }
                    changed += differs;
                }
            }
            EXPECT_GE(changed, points * 9 / 10) << changed << " of " << points;
        }

        // In the middle of the Cube the liquid is seen through the glass:
        // the glass changes it by a small part of what the liquid changes
        // of the background.
        if (QByteArray(scene) == "cube") {
            const QRect middle(hidden.width() / 2 - 20, hidden.height() / 2 - 20, 41, 41);
            const double liquid = meanDifference(hidden, background, middle);
            const double tint = meanDifference(glass, hidden, middle);
            EXPECT_GT(liquid, 30.0);
            EXPECT_GT(tint, 0.5);
            EXPECT_LT(tint, 0.25 * liquid) << "glass " << tint << ", liquid " << liquid;
        }
    }
}

// container.show names the look a scene file's container starts in; left
// out, the container starts hidden, and the frame is the hidden one.
TEST_F(ContainerLookTest, SceneFileShowSetsTheFirstLook)
{
    key(Qt::Key_P);
    const struct
    {
        const char* show;
        Look look;
    } cases[] = {
        { nullptr, Look::Hidden },
        { "hidden", Look::Hidden },
        { "wireframe", Look::Wireframe },
        { "glass", Look::Glass },
    };
    std::vector<QImage> frames;
    for (size_t n = 0; n < 4; ++n) {
        SCOPED_TRACE("case " + std::to_string(n));
        const QString show = cases[n].show ? QStringLiteral(", \"show\": \"%1\"").arg(QLatin1String(cases[n].show))
                                           : QString();
        const QString path = folder.filePath(QStringLiteral("show%1.json").arg(n));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({ "name": "Show %1", "container": { "shape": "cylinder"%2 },
                                       "fluid": { "particles": 600 } })")
                       .arg(n)
                       .arg(show)
                       .toUtf8());
        file.close();
        ASSERT_EQ(window->openFiles({ path }), 1);
        EXPECT_EQ(shown()->container()->look(), cases[n].look);
        frames.push_back(frame());
    }
    // The same liquid from the same camera: left out and "hidden" draw the
    // same frame, the other two draw more.
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_NE(frames[2], frames[0]);
    EXPECT_NE(frames[3], frames[0]);
    EXPECT_NE(frames[3], frames[2]);
    // C from glass goes back to hidden: the frame of the file without a look.
    key(Qt::Key_C);
    EXPECT_EQ(frame(), frames[0]);
}
