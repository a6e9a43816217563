#include "export/FluidDensityField.h"

#include "fluid/SPH.h"

float FluidDensityField::relativeDensity(const QVector3D& point) const
{
    const NeighbourGrid& grid = fluid.grid();
    const Particle* particles = fluid.particleStore().constData();
    const QVector<int>* cells = grid.particleLists();
    const float hSquared = fluid.smoothingLengthSquared();
    float sum = 0.0f;
    // Cells of one column lie this far apart in the grid's numbering.
    const int columnStep = int(grid.cellCountX() * grid.cellCountY());
    grid.forEachNeighbourRun(grid.cellIndex(point), [&](int firstCell, int lastCell) {
        for (int cell = firstCell; cell <= lastCell; cell += columnStep)
            for (const int j : cells[cell]) {
                const Particle& pj = particles[j];
                const float dx = point.x() - pj.position.x();
                const float dy = point.y() - pj.position.y();
                const float dz = point.z() - pj.position.z();
                const float r2 = dx * dx + dy * dy + dz * dz;
                if (!(hSquared > r2))
                    continue;
                // rho += m_j W(r^2)
                sum += pj.mass * fluid.poly6(r2);
            }
    });
    return sum / fluid.restDensity();
}
