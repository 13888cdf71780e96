// What the processor offers beyond the baseline instruction set, asked once for the
// block search's vector code (which is compiled for these with target attributes).
#pragma once

namespace filedb {

// The widest vectors the block scan and the NUL map use.
enum class VectorLevel {
  kBaseline,  // SSE2 on x86-64 (its baseline), plain code elsewhere
  kAvx2,      // 32 bytes at a time
  kAvx512,    // 64 bytes at a time, compares into mask registers (AVX-512 F and BW)
};

inline VectorLevel BestVectorLevel() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
    return VectorLevel::kAvx512;
  if (__builtin_cpu_supports("avx2")) return VectorLevel::kAvx2;
#endif
  return VectorLevel::kBaseline;
}

#if defined(__x86_64__)
inline const bool kHasPopcnt = __builtin_cpu_supports("popcnt");
#endif

// The level in use: the best the processor has. Tests lower it to cover the other levels'
// code on the same machine (never above BestVectorLevel).
inline VectorLevel gVectorLevel = BestVectorLevel();

}  // namespace filedb
