// What the processor offers beyond the baseline instruction set, asked once for the
// block search's vector code (which is compiled for these with target attributes).
#pragma once

namespace filedb {

#if defined(__x86_64__)
inline const bool kHasAvx2 = __builtin_cpu_supports("avx2");
inline const bool kHasPopcnt = __builtin_cpu_supports("popcnt");
#endif

}  // namespace filedb
