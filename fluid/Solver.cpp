#include "fluid/Solver.h"

Solver::~Solver() = default;
