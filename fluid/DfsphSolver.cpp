#include "fluid/DfsphSolver.h"

#include "fluid/SPH.h"

#include <algorithm>
#include <cmath>
#include <omp.h>

namespace {

// Slots summed together before the blocks are summed in order.
const int blockSize = 256;
// A particle with fewer neighbours (walls included) lies at a thin spot of
// the liquid: its divergence is left alone, as the papers advise.
const int fewestNeighboursForDivergence = 20;
const int leastDensityIterations = 2;
const int leastDivergenceIterations = 1;
// The share of the pressure that would undo a particle's source alone that
// one Jacobi round gives it. The pressure it finds is added to the
// particle's or, where the source is negative, taken from it (down to
// none): a solve that could only add kept any excess of its warm start,
// and that excess held a sloshing sphere's liquid up to 22 % under the rest
// density and blew up a box filled to its lid. At 0.7 and more of it, the
// rounds overshoot on every side and the liquid blows up.
const float relaxation = 0.5f;
// The most compression one step of the CFL length undoes, as a share of
// the rest density. A liquid is never that compressed but where something
// has just been put into it: the ball, set down inside the liquid, left
// particles at three times the rest density, which a single step pushed
// out at 20 m/s, and the next steps at a thousand. Undone a few per cent a
// step, such a squeeze takes a few dozen steps.
const float mostCompressionUndone = 0.05f;

// sum_j |V_j grad W_ij|^2 of a particle amid a cubic lattice at `spacing`.
float latticeGradientSquares(const CubicSplineKernel& kernel, float spacing)
{
    const double s = spacing, volumeOfOne = s * s * s;
    const int reach = int(std::ceil(double(kernel.supportRadius()) / s));
    double sum = 0.0;
    for (int a = -reach; a <= reach; ++a)
        for (int b = -reach; b <= reach; ++b)
            for (int c = -reach; c <= reach; ++c) {
                const double g = volumeOfOne * double(kernel.slope(float(s * std::sqrt(double(a * a + b * b + c * c)))));
                sum += g * g;
            }
    return float(sum);
}

} // namespace

DfsphSolver::DfsphSolver(const NeighbourGrid& grid, const FluidParameters& parameters)
    : params(parameters)
    , kernel(parameters.smoothingLength)
    , viscosity(parameters.viscosity, parameters.smoothingLength)
    , surfaceTension(parameters.surfaceTension, parameters.restDensity, parameters.smoothingLength)
    , wallFriction(parameters.wallViscosity, parameters.smoothingLength)
    , snapshot(grid)
    , wallParticles(grid)
{
}

void DfsphSolver::growBuffers(int count)
{
    if (count > bufferRoom) {
        // Doubled, so that a liquid poured in a little at a time allocates
        // now and then.
        bufferRoom = std::max(count, 2 * bufferRoom);
        for (std::vector<float>* column : { &x, &y, &z, &vx, &vy, &vz, &mass, &volume, &density, &alpha, &wallX, &wallY,
                                            &wallZ, &ballFlux, &source, &increment, &piDensity, &piDivergence, &ax, &ay,
                                            &az })
            column->resize(size_t(bufferRoom));
        neighbourCount.resize(size_t(bufferRoom));
        reachCount.resize(size_t(bufferRoom));
        drag.resize(size_t(bufferRoom));
        pairs.resize(size_t(bufferRoom) * size_t(stride));
        blocks.resize(size_t(bufferRoom / blockSize + 1));
        snapshot.resize(bufferRoom);
        moves.resize(bufferRoom);
    }
    // New particles start with no pressure.
    for (std::vector<float>* carried : { &warmDensity, &warmDivergence, &pressures })
        if (carried->size() < size_t(count))
            carried->resize(size_t(count), 0.0f);
}

void DfsphSolver::restart()
{
    std::fill(warmDensity.begin(), warmDensity.end(), 0.0f);
    std::fill(warmDivergence.begin(), warmDivergence.end(), 0.0f);
    std::fill(pressures.begin(), pressures.end(), 0.0f);
    densityIterations = 0;
    divergenceIterations = 0;
}

void DfsphSolver::keepParticles(const std::vector<int>& kept)
{
    // The kept indices ascend, so each moves down or stays.
    for (std::vector<float>* carried : { &warmDensity, &warmDivergence, &pressures }) {
        for (size_t k = 0; k < kept.size() && size_t(kept[k]) < carried->size(); ++k)
            (*carried)[k] = (*carried)[size_t(kept[k])];
        carried->resize(std::min(carried->size(), kept.size()));
    }
}

void DfsphSolver::lastIterations(int& densityCount, int& divergenceCount) const
{
    densityCount = densityIterations;
    divergenceCount = divergenceIterations;
}

float DfsphSolver::pressure(int index) const
{
    return index >= 0 && size_t(index) < pressures.size() ? pressures[size_t(index)] : 0.0f;
}

float DfsphSolver::longestStep(const SPH& fluid) const
{
    const ParticleStore& store = fluid.particleStore();
    float fastest = 0.0f;
    for (int i = 0; i < store.count(); ++i)
        fastest = std::max(fastest, store[i].velocity.lengthSquared());
    fastest = std::sqrt(fastest);
    if (fluid.pusher().isActive())
        fastest = std::max(fastest, fluid.pusher().velocity().length());
    // What gravity can add within the longest step.
    fastest += fluid.localGravity().length() * fluid.maxTimeStep();
    const float longest = fluid.maxTimeStep();
    if (!(fastest > 0.0f))
        return longest;
    return std::min(longest, params.cfl * fluid.particleSpacing() / fastest);
}

FluidColumns DfsphSolver::columns() const
{
    return FluidColumns { x.data(),    y.data(),       z.data(), vx.data(), vy.data(), vz.data(), mass.data(),
                          density.data(), pairs.data(), neighbourCount.data(), stride };
}

bool DfsphSolver::findNeighbours(const SPH& fluid, int count)
{
    const Particle* particles = fluid.particleStore().constData();
    const NeighbourGrid& grid = fluid.grid();
    const float h2 = kernel.supportRadius() * kernel.supportRadius();
    const float rho0 = params.restDensity;
    const float selfWeight = kernel.value(0.0f);
    const QVector3D ballVelocity = wallParticles.hasBall() ? wallParticles.ballVelocity() : QVector3D();
    const unsigned cellsY = grid.cellCountY(), cellsZ = grid.cellCountZ();
    int longest = 0;
    if (fullNeighbourhoodSpacing != fluid.particleSpacing()) {
        fullNeighbourhood = latticeGradientSquares(kernel, fluid.particleSpacing());
        fullNeighbourhoodSpacing = fluid.particleSpacing();
    }
    if (candidates.size() < size_t(omp_get_max_threads()))
        candidates.resize(size_t(omp_get_max_threads()));
#pragma omp parallel
    {
        snapshot.capture(grid);
        const int* order = snapshot.particles();
#pragma omp for schedule(static)
        for (int slot = 0; slot < count; ++slot) {
            const Particle& p = particles[order[slot]];
            x[size_t(slot)] = p.position.x();
            y[size_t(slot)] = p.position.y();
            z[size_t(slot)] = p.position.z();
            vx[size_t(slot)] = p.velocity.x();
            vy[size_t(slot)] = p.velocity.y();
            vz[size_t(slot)] = p.velocity.z();
            mass[size_t(slot)] = p.mass;
            volume[size_t(slot)] = p.mass / rho0;
        }
        const int* cellSlots = snapshot.cellSlots();
#pragma omp for schedule(guided, 64) reduction(max : longest)
        for (int i = 0; i < count; ++i) {
            const float xi = x[size_t(i)], yi = y[size_t(i)], zi = z[size_t(i)];
            NeighbourPair* list = pairs.data() + long(i) * stride;
            int n = 0;
            // rho_i / rho0 = sum_j V_j W_ij, itself included.
            float d = volume[size_t(i)] * selfWeight;
            float gx = 0.0f, gy = 0.0f, gz = 0.0f, squares = 0.0f;
            // The candidates within h first, in the walk's order, without
            // a branch on each (a third of them are in reach, which no
            // predictor guesses); then the sums over them.
            Candidates& near = candidates[size_t(omp_get_thread_num())];
            int found = 0;
            snapshot.forEachNeighbourRange(grid, cellSlots[i], [&](int first, int end) {
                near.reserve(found + (end - first));
                for (int j = first; j < end; ++j) {
                    const float dx = xi - x[size_t(j)], dy = yi - y[size_t(j)], dz = zi - z[size_t(j)];
                    const float r2 = dx * dx + dy * dy + dz * dz;
                    near.index[size_t(found)] = j;
                    found += int(r2 < h2) & int(j != i);
                }
            });
            for (int k = 0; k < found; ++k) {
                const int j = near.index[size_t(k)];
                const float dx = xi - x[size_t(j)], dy = yi - y[size_t(j)], dz = zi - z[size_t(j)];
                const float r = std::sqrt(dx * dx + dy * dy + dz * dz);
                d += volume[size_t(j)] * kernel.value(r);
                // g_ij = V_j dW/dr x_ij / r
                const float f = r > 0.0f ? volume[size_t(j)] * kernel.slope(r) / r : 0.0f;
                const NeighbourPair pair { j, f * dx, f * dy, f * dz };
                gx += pair.gx;
                gy += pair.gy;
                gz += pair.gz;
                squares += pair.gx * pair.gx + pair.gy * pair.gy + pair.gz * pair.gz;
                if (n < stride)
                    list[n] = pair;
                ++n;
            }
            // The walls: sum_b V_b W_ib and sum_b V_b grad W_ib, the ball's
            // part also dotted with its velocity.
            const int cellSlot = cellSlots[i];
            const int cell = grid.cellIndex(unsigned(cellSlot) / (cellsZ * cellsY), unsigned(cellSlot) / cellsZ % cellsY,
                                            unsigned(cellSlot) % cellsZ);
            float wx = 0.0f, wy = 0.0f, wz = 0.0f, flux = 0.0f;
            int touching = 0;
            WallFriction::Tensor still, ball;
            const bool rubbing = wallFriction.isActive();
            auto addWall = [&](const BoundaryGrid& wall, bool moving) {
                WallFriction::Tensor& rubbed = moving ? ball : still;
                const float* bx = wall.x();
                const float* by = wall.y();
                const float* bz = wall.z();
                const float* bv = wall.volume();
                float mx = 0.0f, my = 0.0f, mz = 0.0f;
                wall.forEachRange(cell, [&](int first, int end) {
                    for (int b = first; b < end; ++b) {
                        const float dx = xi - bx[b], dy = yi - by[b], dz = zi - bz[b];
                        const float r2 = dx * dx + dy * dy + dz * dz;
                        if (!(r2 < h2))
                            continue;
                        const float r = std::sqrt(r2);
                        d += bv[b] * kernel.value(r);
                        const float f = r > 0.0f ? bv[b] * kernel.slope(r) / r : 0.0f;
                        mx += f * dx;
                        my += f * dy;
                        mz += f * dz;
                        if (rubbing)
                            wallFriction.gather(rubbed, f, dx, dy, dz, r2);
                        ++touching;
                    }
                });
                wx += mx;
                wy += my;
                wz += mz;
                if (moving)
                    flux += mx * ballVelocity.x() + my * ballVelocity.y() + mz * ballVelocity.z();
            };
            addWall(wallParticles.walls(), false);
            if (wallParticles.hasBall())
                addWall(wallParticles.ball(), true);
            neighbourCount[size_t(i)] = std::min(n, stride);
            reachCount[size_t(i)] = n + touching;
            longest = std::max(longest, n);
            density[size_t(i)] = d;
            wallX[size_t(i)] = wx;
            wallY[size_t(i)] = wy;
            wallZ[size_t(i)] = wz;
            ballFlux[size_t(i)] = flux;
            if (rubbing) {
                // Both walls' tensors apply to v_i; the ball's also to its
                // own velocity, which is taken away.
                WallDrag& rub = drag[size_t(i)];
                rub.t = { still.xx + ball.xx, still.xy + ball.xy, still.xz + ball.xz,
                          still.yy + ball.yy, still.yz + ball.yz, still.zz + ball.zz };
                rub.ballX = rub.ballY = rub.ballZ = 0.0f;
                wallFriction.add(ball, ballVelocity.x(), ballVelocity.y(), ballVelocity.z(), rub.ballX, rub.ballY,
                                 rub.ballZ);
            }
            // alpha_i = 1 / (|sum_j g_ij + G_i|^2 + sum_j |g_ij|^2), at
            // most what a particle amid a full lattice has. A particle
            // with few liquid neighbours, whose own density a wall holds
            // up, hardly changes it by moving (the wall's gain and the
            // liquid's loss cancel): its factor grew without bound, and
            // its few neighbours, taking the whole of its pressure, were
            // flung off a sphere's wall until the liquid blew up.
            const float tx = gx + wx, ty = gy + wy, tz = gz + wz;
            const float denominator = std::max(tx * tx + ty * ty + tz * tz + squares, fullNeighbourhood);
            alpha[size_t(i)] = 1.0f / denominator;
        }
    }
    if (longest <= stride)
        return true;
    // Room for the longest list and some more; the step is found again.
    stride = longest + longest / 4;
    pairs.resize(size_t(bufferRoom) * size_t(stride));
    return false;
}

float DfsphSolver::densityChange(int i) const
{
    // D(rho_i / rho0)/Dt = sum_j g_ij . (v_i - v_j) + G_i . v_i - G_ball,i . v_ball
    const NeighbourPair* list = pairs.data() + long(i) * stride;
    const float ui = vx[size_t(i)], vi = vy[size_t(i)], wi = vz[size_t(i)];
    float sum = 0.0f;
    for (int k = 0; k < neighbourCount[size_t(i)]; ++k) {
        const NeighbourPair& p = list[k];
        sum += p.gx * (ui - vx[size_t(p.j)]) + p.gy * (vi - vy[size_t(p.j)]) + p.gz * (wi - vz[size_t(p.j)]);
    }
    return sum + wallX[size_t(i)] * ui + wallY[size_t(i)] * vi + wallZ[size_t(i)] * wi - ballFlux[size_t(i)];
}

void DfsphSolver::applyPressure(int count, float dt, float* total)
{
#pragma omp for schedule(static)
    for (int i = 0; i < count; ++i) {
        const float qi = increment[size_t(i)];
        total[i] += qi;
        const NeighbourPair* list = pairs.data() + long(i) * stride;
        float sx = qi * wallX[size_t(i)], sy = qi * wallY[size_t(i)], sz = qi * wallZ[size_t(i)];
        for (int k = 0; k < neighbourCount[size_t(i)]; ++k) {
            const NeighbourPair& p = list[k];
            const float q = qi + increment[size_t(p.j)];
            sx += q * p.gx;
            sy += q * p.gy;
            sz += q * p.gz;
        }
        vx[size_t(i)] -= dt * sx;
        vy[size_t(i)] -= dt * sy;
        vz[size_t(i)] -= dt * sz;
    }
}

double DfsphSolver::blockSum(int count, const float* values)
{
    const int blockCount = (count + blockSize - 1) / blockSize;
#pragma omp for schedule(static)
    for (int b = 0; b < blockCount; ++b) {
        double sum = 0.0;
        for (int i = b * blockSize; i < std::min(count, (b + 1) * blockSize); ++i)
            sum += double(values[i]);
        blocks[size_t(b)] = sum;
    }
#pragma omp single
    {
        double sum = 0.0;
        for (int b = 0; b < blockCount; ++b)
            sum += blocks[size_t(b)];
        sharedSum = sum;
    }
    return sharedSum;
}

void DfsphSolver::divergenceSources(int count, float dt, double& sum)
{
    // s_i = D(rho_i/rho0)/Dt where the particle has neighbours enough; the
    // increment relaxation s_i alpha_i / dt, at least what takes the
    // particle's pressure to none. Only compression counts towards `sum`.
#pragma omp for schedule(static)
    for (int i = 0; i < count; ++i) {
        const float s = reachCount[size_t(i)] < fewestNeighboursForDivergence ? 0.0f : densityChange(i);
        source[size_t(i)] = std::max(s, 0.0f);
        increment[size_t(i)] = std::max(relaxation * s * alpha[size_t(i)] / dt, -piDivergence[size_t(i)]);
    }
    sum = blockSum(count, source.data());
}

void DfsphSolver::densitySources(int count, float dt, double& sum)
{
    // s_i = c min(rho_i / rho0 - 1, most) + dt D(rho_i/rho0)/Dt, the
    // compression the velocities lead to (negative where they thin the
    // liquid); the increment relaxation s_i alpha_i / dt^2, at least what
    // takes the particle's pressure to none. c is the share of the
    // compression already there that this step undoes (shortStepShare): all
    // of it (up to the most one step undoes) in a step of the CFL length,
    // less in a shorter one. Only compression counts towards `sum`.
#pragma omp for schedule(static)
    for (int i = 0; i < count; ++i) {
        const float s =
            std::min(density[size_t(i)] - 1.0f, mostCompressionUndone) * shortStepShare + dt * densityChange(i);
        source[size_t(i)] = std::max(s, 0.0f);
        increment[size_t(i)] = std::max(relaxation * s * alpha[size_t(i)] / (dt * dt), -piDensity[size_t(i)]);
    }
    sum = blockSum(count, source.data());
}

void DfsphSolver::divergenceSolve(int count, float dt)
{
    // Warm start: the last step's pressure where the divergence is
    // positive (given where the liquid thins too, it pushed more of a dam
    // break's splash under the rest density before a round took it back).
    // It is kept as the impulse pi dt, the velocity it made, and given back
    // as that impulse (or a sliver's share of it) over this step's dt.
    double sum = 0.0;
    divergenceSources(count, dt, sum);
    const float warm = divergenceWarmShare();
#pragma omp for schedule(static)
    for (int i = 0; i < count; ++i) {
        increment[size_t(i)] = source[size_t(i)] > 0.0f ? warm * piDivergence[size_t(i)] / dt : 0.0f;
        piDivergence[size_t(i)] = 0.0f;
    }
    // The average rate, over a CFL step, against the tolerance: the
    // velocities this solve leaves are the next step's, which is most
    // likely a full one, so a short step's rate is held as tightly.
    const double tolerance = double(params.divergenceTolerance) * double(count) * double(shortStepShare) / double(dt);
    const int iterations = iterate(count, dt, piDivergence.data(), &DfsphSolver::divergenceSources, tolerance,
                                   leastDivergenceIterations, params.maxDivergenceIterations);
#pragma omp single
    divergenceIterations = iterations;
}

void DfsphSolver::addNonPressureForces(int count, float dt, const QVector3D& gravity)
{
    const FluidColumns fluid = columns();
#pragma omp for schedule(static)
    for (int i = 0; i < count; ++i) {
        float fx = gravity.x(), fy = gravity.y(), fz = gravity.z();
        if (viscosity.isActive())
            viscosity.add(i, fluid, fx, fy, fz);
        if (surfaceTension.isActive())
            surfaceTension.add(i, fluid, fx, fy, fz);
        if (wallFriction.isActive()) {
            const WallDrag& d = drag[size_t(i)];
            wallFriction.add(d.t, vx[size_t(i)], vy[size_t(i)], vz[size_t(i)], fx, fy, fz);
            fx -= d.ballX;
            fy -= d.ballY;
            fz -= d.ballZ;
        }
        ax[size_t(i)] = fx;
        ay[size_t(i)] = fy;
        az[size_t(i)] = fz;
    }
#pragma omp for schedule(static)
    for (int i = 0; i < count; ++i) {
        vx[size_t(i)] += dt * ax[size_t(i)];
        vy[size_t(i)] += dt * ay[size_t(i)];
        vz[size_t(i)] += dt * az[size_t(i)];
    }
}

void DfsphSolver::densitySolve(int count, float dt)
{
    double sum = 0.0;
    densitySources(count, dt, sum);
#pragma omp for schedule(static)
    for (int i = 0; i < count; ++i) {
        increment[size_t(i)] = piDensity[size_t(i)];
        piDensity[size_t(i)] = 0.0f;
    }
    const double tolerance = double(params.densityTolerance) * double(count);
    const int iterations = iterate(count, dt, piDensity.data(), &DfsphSolver::densitySources, tolerance,
                                   leastDensityIterations, params.maxDensityIterations);
#pragma omp single
    densityIterations = iterations;
}

int DfsphSolver::iterate(int count, float dt, float* total, Sources sources, double tolerance, int least, int most)
{
    double sum = 0.0;
    applyPressure(count, dt, total);
    (this->*sources)(count, dt, sum);
    int iterations = 0;
    while ((sum > tolerance || iterations < least) && iterations < most) {
        applyPressure(count, dt, total);
        (this->*sources)(count, dt, sum);
        ++iterations;
    }
    return iterations;
}

void DfsphSolver::moveParticles(SPH& fluid, int count, float dt)
{
    Particle* particles = fluid.particleStore().data();
    const int* order = snapshot.particles();
    int* movedTo = moves.targets();
    const NeighbourGrid& grid = fluid.grid();
    const Walls& guard = fluid.walls();
#pragma omp for schedule(static)
    for (int slot = 0; slot < count; ++slot) {
        const int i = order[slot];
        Particle& p = particles[i];
        QVector3D position(x[size_t(slot)], y[size_t(slot)], z[size_t(slot)]);
        QVector3D velocity(vx[size_t(slot)], vy[size_t(slot)], vz[size_t(slot)]);
        // The walls' particles hold the liquid; the walls themselves only
        // catch what would still cross them.
        guard.move(position, velocity, dt * velocity);
        p.acceleration = (velocity - p.velocity) / dt;
        p.position = position;
        p.velocity = velocity;
        movedTo[i] = grid.cellIndex(position);
        // A sliver's pressures, some 1 / dt of a full step's, would start
        // the next full step's solves far off: the last full step's stay.
        if (keepsWarmStart())
            warmDensity[size_t(i)] = piDensity[size_t(slot)];
    }
}

void DfsphSolver::finishParticles(SPH& fluid, int count, float dt)
{
    Particle* particles = fluid.particleStore().data();
    const int* order = snapshot.particles();
    const float rho0 = params.restDensity;
#pragma omp for schedule(static)
    for (int slot = 0; slot < count; ++slot) {
        const int i = order[slot];
        Particle& p = particles[i];
        const QVector3D velocity(vx[size_t(slot)], vy[size_t(slot)], vz[size_t(slot)]);
        p.acceleration += (velocity - p.velocity) / dt;
        p.velocity = velocity;
        const float d = density[size_t(slot)];
        p.density = rho0 * d;
        p.volume = p.mass / p.density;
        // The raw density over the rest density, less 1, as the files read it.
        p.pressure = d - 1.0f;
        // A sliver's impulse joins the kept one by its share: kept as it
        // was, the last full step's impulse came back stale after a step
        // of nearly a quarter of the CFL length, and a swinging sphere
        // stepped so blew up.
        const float impulse = piDivergence[size_t(slot)] * dt;
        if (keepsWarmStart())
            warmDivergence[size_t(i)] = impulse;
        else
            warmDivergence[size_t(i)] += divergenceWarmShare() * (impulse - warmDivergence[size_t(i)]);
        // p = pi rho^2 / rho0, of both solves.
        pressures[size_t(i)] = (warmDensity[size_t(i)] + piDivergence[size_t(slot)]) * rho0 * d * d;
        if (!(std::isfinite(p.position.x()) && std::isfinite(p.position.y()) && std::isfinite(p.position.z())
              && std::isfinite(velocity.x()) && std::isfinite(velocity.y()) && std::isfinite(velocity.z())))
            nonFinite.store(true, std::memory_order_relaxed);
    }
}

void DfsphSolver::loadPressures(int count, bool density)
{
    const int* order = snapshot.particles();
#pragma omp for schedule(static)
    for (int slot = 0; slot < count; ++slot) {
        if (density)
            piDensity[size_t(slot)] = warmDensity[size_t(order[slot])];
        piDivergence[size_t(slot)] = warmDivergence[size_t(order[slot])];
    }
}

bool DfsphSolver::step(SPH& fluid, float dt)
{
    ParticleStore& store = fluid.particleStore();
    const int count = store.count();
    growBuffers(count);
    if (!wallParticles.isBuilt() || wallParticles.obstacleCount() != int(fluid.obstacles().size()))
        wallParticles.build(fluid.walls(), fluid.particleSpacing(), kernel);
    wallParticles.placeBall(fluid.pusher(), fluid.particleSpacing(), kernel);
    if (count == 0 || !(dt > 0.0f))
        return true;
    snapshot.resize(count);
    moves.resize(count);

    // The last step ended with this step's neighbours and a divergence-free
    // liquid, unless the hand has touched the particles since, or the ball
    // has moved among them.
    const bool current = neighboursCurrent && count == listedCount;
    if (!current || wallParticles.hasBall())
        while (!findNeighbours(fluid, count)) {
        }
    const QVector3D gravity = fluid.localGravity();
    const float cflStep = longestStep(fluid);
    shortStepShare = dt < cflStep ? dt / cflStep : 1.0f;
    Particle* particles = store.data();
    NeighbourGrid& grid = fluid.grid();
    nonFinite.store(false);
#pragma omp parallel
    {
        const int* order = snapshot.particles();
        // The velocities as they stand (the hand may have stopped them).
#pragma omp for schedule(static)
        for (int slot = 0; slot < count; ++slot) {
            const QVector3D& v = particles[order[slot]].velocity;
            vx[size_t(slot)] = v.x();
            vy[size_t(slot)] = v.y();
            vz[size_t(slot)] = v.z();
        }
        loadPressures(count, true);
        if (!current)
            divergenceSolve(count, dt);
        addNonPressureForces(count, dt, gravity);
        densitySolve(count, dt);
        moveParticles(fluid, count, dt);
        moves.apply(particles, count, grid);
    }

    // Where the particles now stand: their neighbours, densities and
    // factors, and velocities made free of divergence, so that the next
    // step's length is taken from them (Bender and Koschier's order).
    while (!findNeighbours(fluid, count)) {
    }
#pragma omp parallel
    {
        loadPressures(count, false);
        divergenceSolve(count, dt);
        finishParticles(fluid, count, dt);
    }
    neighboursCurrent = true;
    listedCount = count;
    return !nonFinite.load(std::memory_order_relaxed);
}
