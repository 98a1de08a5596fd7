// Picks the build of the matching code for the processor at hand. The
// portable one is always there; SSE2 and AVX2 are built in on x86-64
// (VNG_MATCHER_WITH_SSE2, VNG_MATCHER_WITH_AVX2).
#include "filter/matcher/compiled_words.h"

namespace vng::matcher {

const Kernel& PortableKernel();
#if VNG_MATCHER_WITH_SSE2
const Kernel& Sse2Kernel();
#endif
#if VNG_MATCHER_WITH_AVX2
const Kernel& Avx2Kernel();
#endif

namespace {

#if VNG_MATCHER_WITH_AVX2
// The processor and the system (which must save the wide registers) both.
bool HasAvx2AndBmi2() {
#if defined(__GNUC__) || defined(__clang__)
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
  }();
  return has;
#else
  return false;
#endif
}
#endif

}  // namespace

const Kernel* KernelFor(InstructionSet set) {
  switch (set) {
    case InstructionSet::kPortable: return &PortableKernel();
    case InstructionSet::kSse2:
#if VNG_MATCHER_WITH_SSE2
      return &Sse2Kernel();
#else
      return nullptr;
#endif
    case InstructionSet::kAvx2:
#if VNG_MATCHER_WITH_AVX2
      return HasAvx2AndBmi2() ? &Avx2Kernel() : nullptr;
#else
      return nullptr;
#endif
    case InstructionSet::kAuto: break;
  }
  for (InstructionSet best : {InstructionSet::kAvx2, InstructionSet::kSse2}) {
    if (const Kernel* k = KernelFor(best)) return k;
  }
  return &PortableKernel();
}

}  // namespace vng::matcher
