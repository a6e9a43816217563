#include "fluid/Pusher.h"

#include <cmath>

void Pusher::start(const QVector3D& centre, float radius)
{
    held = true;
    ballCentre = centre;
    target = centre;
    ballVelocity = QVector3D();
    size = radius;
}

void Pusher::setTarget(const QVector3D& to, float seconds, float maxSpeed)
{
    target = to;
    const QVector3D way = target - ballCentre;
    const float distance = way.length();
    if (!(distance > 0.0f) || !(seconds > 0.0f)) {
        ballVelocity = QVector3D();
        return;
    }
    const float speed = std::min(distance / seconds, maxSpeed);
    ballVelocity = way * (speed / distance);
}

void Pusher::advance(float dt)
{
    const QVector3D way = target - ballCentre;
    const QVector3D move = dt * ballVelocity;
    // The last step lands on the target instead of passing it.
    if (move.lengthSquared() >= way.lengthSquared()) {
        ballCentre = target;
        ballVelocity = QVector3D();
    } else {
        ballCentre += move;
    }
}

bool Pusher::pushOut(QVector3D& position, QVector3D& velocity, float standOff) const
{
    const QVector3D offset = position - ballCentre;
    const float distance = offset.length();
    if (!(distance < size))
        return false;
    // From the very centre, any way out will do: up.
    const QVector3D n = distance > 0.0f ? offset / distance : QVector3D(0.0f, 1.0f, 0.0f);
    position = ballCentre + (size + standOff) * n;
    // v - ((v - vb) . n) n where the particle moves into the ball
    const float closing = QVector3D::dotProduct(velocity - ballVelocity, n);
    if (closing < 0.0f)
        velocity -= closing * n;
    return true;
}
