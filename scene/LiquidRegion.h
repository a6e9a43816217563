#ifndef LUMEQ_LIQUIDREGION_H
#define LUMEQ_LIQUIDREGION_H

#include "Geometry/BoundingBox.h"
#include "Geometry/PlacedShape.h"

#include <QVector>
#include <QVector3D>

#include <vector>

// Where a scene's liquid starts, in the liquid's frame: inside the
// container and outside every obstacle, and either within the boxes or, if
// there are none, below `fill` of the container's height.
class LiquidRegion
{
public:
    LiquidRegion(const PlacedShape& container, const std::vector<PlacedShape>& obstacles, float fill,
                 const std::vector<BoundingBox>& boxes);

    bool contains(const QVector3D& point) const;
    // Whether the point lies within the boxes and below the fill, as
    // contains() asks besides hasRoomAt().
    bool withinLimits(const QVector3D& point) const;
    // Whether the point has room for liquid at all: inside the container
    // and outside every obstacle, wherever the fill or the boxes end.
    bool hasRoomAt(const QVector3D& point) const;
    // The box points are drawn from: the container's, or the one around
    // the boxes.
    BoundingBox domain() const;

    // Counted on a lattice of cell centres over the box where points are
    // drawn from: the region's volume, the share of the drawing domain
    // (the container, or the union of the boxes) that it takes, and
    // whether any of the domain lies in the container at all. When fewer
    // than fewestLatticeHits lattice points fall in the region, it is
    // counted again from randomSamples points spread over the same box,
    // so that a region of 0.01 % of the domain still gets about a hundred.
    struct Estimate
    {
        double volume = 0.0;
        double share = 0.0;
        bool meetsContainer = false;
    };
    Estimate estimate(int cellsPerAxis = 48) const;
    static constexpr long long fewestLatticeHits = 1000;
    static constexpr int randomSamples = 1 << 20;

    // `count` points drawn uniformly from the region with std::rand(),
    // which the caller seeds: points of the container (or of the boxes)
    // until one lies in the region. With the whole container as the region
    // every point is one draw of the container's own.
    QVector<QVector3D> randomPoints(int count) const;

private:
    bool inObstacle(const QVector3D& point) const;
    bool inBoxes(const QVector3D& point, size_t before) const;
    bool belowFill(const QVector3D& point) const;
    QVector3D randomBoxPoint() const;

    const PlacedShape& container;
    const std::vector<PlacedShape>& obstacles;
    std::vector<BoundingBox> boxes;
    bool wholeHeight;
    float top;
};

#endif
