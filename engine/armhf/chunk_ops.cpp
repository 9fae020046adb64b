#include "chunk_ops.h"

#include <sys/auxv.h>

namespace chunk_ops {

const bool g_has_neon = (getauxval(AT_HWCAP) & HWCAP_ARM_NEON) != 0;

}  // namespace chunk_ops
