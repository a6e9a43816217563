#ifndef LUMEQ_STEPFIGURES_H
#define LUMEQ_STEPFIGURES_H

// What the last step did, for the readout and the figures scripts read.
// The density error is the compression the step left: for each particle
// max(rho / rho0 - 1, 0) of its density as the step summed it (walls
// included where the solver counts them), a fraction; a liquid thinner
// than its rest density (at the surface) has none.
struct StepFigures
{
    float seconds = 0.0f;          // the step's length
    int densityIterations = 0;     // of the constant-density solve, if any
    int divergenceIterations = 0;  // of the divergence solve, if any
    double averageDensityError = 0.0;
    double largestDensityError = 0.0;
};

#endif
