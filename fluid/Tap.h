#ifndef LUMEQ_TAP_H
#define LUMEQ_TAP_H

#include <QVector3D>

#include <limits>
#include <vector>

// A tap that pours liquid in: a disc that emits layers of particles, one
// particle spacing apart, moving at `speed` along the pour direction, at
// `rate` particles per second of liquid time. The layer holds as many
// points as one spacing of stream at that rate needs, on a triangular
// lattice of the particle spacing, nearest the centre first, and none
// farther from the centre than `reach`: a point the container cannot hold
// would never pour, and a slow stream into a large container would
// otherwise ask for a layer wider than the container.
class Tap
{
public:
    Tap(float spacing, float rate, float speed, float reach = std::numeric_limits<float>::infinity());

    float spacing() const { return pitch; }
    float rate() const { return particlesPerSecond; }
    float speed() const { return streamSpeed; }
    int layerSize() const { return int(offsets.size()); }

    // Advances the tap's clock by `seconds` of liquid time and returns how
    // many layers fall due. The rest carries over to the next call.
    int layersDue(double seconds);
    // Forgets what the clock had saved up, as when the tap is closed.
    void reset() { owed = 0.0; }

    // The points of one layer around `centre`, in the plane across
    // `direction` (a unit vector), into `points` (its room is kept).
    void layer(const QVector3D& centre, const QVector3D& direction, std::vector<QVector3D>& points) const;

private:
    float pitch;
    float particlesPerSecond;
    float streamSpeed;
    // The layer's points in the disc's plane, nearest the centre first.
    std::vector<std::pair<float, float>> offsets;
    double owed = 0.0;
};

#endif
