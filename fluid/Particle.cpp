#include "fluid/Particle.h"

#include <type_traits>

// The passes stream through the array record by record; keep it packed.
static_assert(sizeof(Particle) == 14 * 4, "Particle must hold exactly fourteen 32-bit fields");
static_assert(std::is_trivially_copyable<Particle>::value, "Particle must copy field by field");
