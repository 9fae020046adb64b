// The element-wise loops in ARMv7 NEON, in a file of their own built with
// -mfpu=neon: nothing else of the plug-in may hold NEON code, which a processor
// without it (VFPv3-D16) cannot run. Every function here is NeonF32Lanes' own
// instantiation, so none is shared with (and chosen by the linker over) the
// other files' code.
#include "chunk_ops.h"
#include "element_loops.h"
#include "vmath/lanes_neon_f32.h"

namespace chunk_ops {
namespace neon {

using Wide = dravel_vmath::NeonF32Lanes;
bool all_zero(const float* in0, const float* in1, int n) { return element_loops::all_zero<Wide>(in0, in1, n); }
float levels(float* level, const float* in0, const float* in1, int n) {
    return element_loops::levels<Wide>(level, in0, in1, n);
}
void apply_gain(const float* g, float one, const float* in0, const float* in1, float* out0, float* out1, int n) {
    element_loops::apply_gain<Wide>(g, one, in0, in1, out0, out1, n);
}
bool excess(float* over, const float* thr, float thr_constant, int n) {
    return element_loops::excess<Wide>(over, thr, thr_constant, n);
}

}  // namespace neon
}  // namespace chunk_ops
