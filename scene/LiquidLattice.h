#ifndef LUMEQ_LIQUIDLATTICE_H
#define LUMEQ_LIQUIDLATTICE_H

#include <QVector>
#include <QVector3D>

#include <vector>

class LiquidRegion;

// Starting points on a cubic lattice, for a liquid that should start at
// rest density: the spacing is the cube root of each particle's share of
// the volume, so that the count and the volume a scene gives both hold.
//
// The sites are the centres of the lattice's cells, the lattice anchored
// at the lower corner of the region's box (so a box's particles lie half a
// spacing inside its faces), with the axes of the liquid's frame. Given a
// clearance, a site closer than that to the container's wall or an
// obstacle's is left out: a liquid whose walls are particles (the
// divergence-free one) would start with particles in them, since a curved
// wall, or a box that is not a whole number of spacings, cuts the cells at
// any depth. A region rarely holds exactly the count:
// - more sites: the lowest are taken, layer by layer against `down`, so
//   the top layer is partly filled and the liquid's surface stays level;
// - fewer: the liquid goes on upward, layer by layer, in the lattice's
//   columns above the region, where the container has room (a box whose
//   sides are not whole numbers of spacings, a curved wall's lost cells);
// - fewer even so (a full container, or more volume than the container
//   holds): the spacing shrinks until the count fits, and the liquid
//   starts that much compressed.
// Each point is then moved by at most 1 % of the spacing, from std::rand(),
// which the caller seeds, and never out of the container or into an
// obstacle.
class LiquidLattice
{
public:
    // `down` is the way gravity pulls in the liquid's frame; the lattice
    // axis nearest to it is down for the layers (-y when it is zero).
    // `clearance` is a share of the spacing, none by default.
    LiquidLattice(const LiquidRegion& region, const QVector3D& down, double clearance = 0.0);

    struct Layout
    {
        QVector<QVector3D> points;
        double spacing = 0.0;  // the lattice's, after any shrinking
        int stacked = 0;       // points above the region
    };
    Layout layout(int count, double volume) const;
    // How many of `count` particles a lattice at `spacing` holds, inside
    // the region and stacked above it, without shrinking.
    int capacity(int count, double spacing) const;

    // The largest jitter, as a share of the spacing.
    static constexpr double jitter = 0.01;
    // The clearance a liquid held by walls of particles takes: a little
    // under the half spacing that a box's outer sites keep exactly, so
    // that rounding never drops them.
    static constexpr double wallClearance = 0.45;

private:
    struct Site
    {
        int index[3];
    };
    // The sites inside the region, lowest layer first, and those stacked
    // above it (at most `wanted`), for a lattice of this spacing.
    void sites(double spacing, int wanted, std::vector<Site>& inside, std::vector<Site>& above) const;
    static QVector3D position(const Site& site, const QVector3D& origin, double spacing);
    // Whether the container and the obstacles leave room all round the
    // point, `reach` away along the axes and the diagonals.
    bool roomAround(const QVector3D& point, double reach) const;

    const LiquidRegion& region;
    double clearance;
    int upAxis;
    int upSign;
};

#endif
