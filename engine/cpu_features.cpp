// CPU feature checks through the compiler's own cpuid reader (libgcc), which
// also checks that the operating system saves the AVX registers.
#include "engine/cpu_features.h"

bool CpuHasAvx2() {
    // Needed when this runs before the runtime's own constructors have.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}
