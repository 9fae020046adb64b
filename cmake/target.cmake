# The one place that tells the targets apart. DRAVEL_CPU picks the per-target
# sources: the engine's element-wise loops (engine/x86 or engine/portable) and the
# floating-point mode (host/fp_mode_x86.cpp or host/fp_mode_arm.cpp); DRAVEL_VMATH
# the engine's array mathematics.
# DRAVEL_PLUGIN_SUFFIX is the first name that target's Pd tries.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
  set(DRAVEL_CPU x86)
  set(DRAVEL_FP_MODE x86)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|arm.*)$")
  set(DRAVEL_CPU portable)
  set(DRAVEL_FP_MODE arm)
else()
  message(FATAL_ERROR "no floating-point mode for processor ${CMAKE_SYSTEM_PROCESSOR}")
endif()

# DRAVEL_VMATH: where the engine's logarithms and powers may take proven fast
# variants (x86-64 Linux with glibc: vector ones; ARM Linux with glibc: the
# scalar ones); elsewhere the system's functions.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(DRAVEL_VMATH x86_64_linux)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(arm|aarch64)")
  set(DRAVEL_VMATH arm_linux)
else()
  set(DRAVEL_VMATH system)
endif()

if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(DRAVEL_PLUGIN_SUFFIX ".m_amd64")
elseif(WIN32)
  set(DRAVEL_PLUGIN_SUFFIX ".dll")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(DRAVEL_PLUGIN_SUFFIX ".l_arm64")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(DRAVEL_PLUGIN_SUFFIX ".l_arm")
else()
  set(DRAVEL_PLUGIN_SUFFIX ".pd_linux")
endif()
