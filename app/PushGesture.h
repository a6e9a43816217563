#ifndef LUMEQ_PUSHGESTURE_H
#define LUMEQ_PUSHGESTURE_H

#include <QVector3D>

class Scene;

// Shift and a left drag: a ball that pushes the liquid follows the pointer.
// It starts where the pointer's ray first meets a particle, or at the
// container's centre if it meets none, and moves in the plane across the
// view through that point. The wheel sizes it.
class PushGesture
{
public:
    // The ball's radius as a share of the container's largest side.
    static constexpr float defaultShare = 0.1f;
    static constexpr float smallestShare = 0.02f;
    static constexpr float largestShare = 0.4f;

    bool isActive() const { return active; }
    float sizeShare() const { return share; }

    // The pointer at (x, y) in a view of width x height pixels.
    void begin(Scene& scene, int x, int y, int width, int height);
    void moveTo(const Scene& scene, int x, int y, int width, int height);
    void end(Scene& scene);
    // One notch of the wheel (120 eighths of a degree) grows or shrinks
    // the ball by a tenth, within the bounds.
    void wheel(Scene* scene, int angleDelta);
    // Before a frame's steps: the ball heads for the pointer over the
    // frame's time; while paused it goes straight there and moves nothing.
    void update(Scene& scene, float frameSeconds, bool paused);

    // The ball's radius in the scene's liquid.
    float radiusIn(const Scene& scene) const;

private:
    bool active = false;
    float share = defaultShare;
    // In world space: the plane the ball moves in, and where the pointer
    // puts it.
    QVector3D planePoint;
    QVector3D planeNormal;
    QVector3D target;
};

#endif
