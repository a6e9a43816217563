#ifndef LUMEQ_PUSHER_H
#define LUMEQ_PUSHER_H

#include <QVector3D>

// A solid ball the user moves through the liquid with the pointer. It
// heads for its target at no more than `maxSpeed`, a step at a time, and
// what it meets is put on its surface and takes its velocity, as a wall
// that moves would do.
class Pusher
{
public:
    // The ball appears at `centre`, at rest.
    void start(const QVector3D& centre, float radius);
    void stop() { held = false; }
    bool isActive() const { return held; }

    void setRadius(float radius) { size = radius; }
    // Where the ball is to be once `seconds` of liquid time have passed.
    void setTarget(const QVector3D& target, float seconds, float maxSpeed);
    // Moves the ball by one step towards its target.
    void advance(float dt);

    // A particle inside the ball goes to `standOff` outside its surface, and
    // the part of its velocity towards the ball's centre becomes the ball's.
    // Returns whether it was inside.
    bool pushOut(QVector3D& position, QVector3D& velocity, float standOff) const;

    const QVector3D& centre() const { return ballCentre; }
    const QVector3D& velocity() const { return ballVelocity; }
    float radius() const { return size; }

private:
    bool held = false;
    QVector3D ballCentre;
    QVector3D target;
    QVector3D ballVelocity;
    float size = 0.1f;
};

#endif
