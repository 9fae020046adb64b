# The one place that tells the targets apart. DRAVEL_CPU picks the per-target
# sources: the engine's element-wise loops (engine/x86, engine/arm64 or
# engine/armhf) and the floating-point mode (host/fp_mode_x86.cpp or
# host/fp_mode_arm.cpp), with the register's header (engine/fp_control/x86 or
# arm); DRAVEL_VMATH the family of the engine's array mathematics
# (engine/vmath/variants.h) and its choice at load (engine/vmath/select_*.cpp).
# DRAVEL_PD_FLOAT the float size of the Pd it is for, 32 or 64 (Pd built with
# PD_FLOATSIZE=64): host/float32 or host/float64 then declares the host's float
# and sample types and its class registration; the engine is the same.
# DRAVEL_PLUGIN_SUFFIX is the first name that target's Pd tries.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
  set(DRAVEL_CPU x86)
  set(DRAVEL_FP_MODE x86)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(DRAVEL_CPU arm64)
  set(DRAVEL_FP_MODE arm)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(DRAVEL_CPU armhf)
  set(DRAVEL_FP_MODE arm)
else()
  message(FATAL_ERROR "no floating-point mode for processor ${CMAKE_SYSTEM_PROCESSOR}")
endif()

# DRAVEL_VMATH: where the engine's logarithms and powers may take proven fast
# variants of glibc's functions (x86_64_linux: SSE2 and AVX2 ones; arm_linux:
# NEON and scalar ones), where it computes its own via double (via_double:
# Windows and macOS, no C runtime mathematics: Apple's libm cannot be run where
# the tests are); elsewhere the system's functions (system).
# DRAVEL_VIA_DOUBLE_ENGINE: an x86-64 Linux build also makes an engine via
# double, for the Windows and macOS x86_64 tests' reference (an arm64 Linux build
# given DRAVEL_MACOS_PLUGIN makes one for the macOS arm64 slice's).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(DRAVEL_VMATH x86_64_linux)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(arm|aarch64)")
  set(DRAVEL_VMATH arm_linux)
elseif(WIN32 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
  set(DRAVEL_VMATH via_double)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Darwin")
  set(DRAVEL_VMATH via_double)
else()
  set(DRAVEL_VMATH system)
endif()

set(DRAVEL_PD_FLOAT 32 CACHE STRING
  "Float size of the Pd the plug-in is for: 32, or 64 for a Pd built with 64-bit floats")
set_property(CACHE DRAVEL_PD_FLOAT PROPERTY STRINGS 32 64)
if(NOT DRAVEL_PD_FLOAT MATCHES "^(32|64)$")
  message(FATAL_ERROR "DRAVEL_PD_FLOAT must be 32 or 64, not ${DRAVEL_PD_FLOAT}")
endif()
set(DRAVEL_PD_FLOAT_DIR ${PROJECT_SOURCE_DIR}/host/float${DRAVEL_PD_FLOAT})

if(DRAVEL_PD_FLOAT EQUAL 64)
  # A 64-bit-float Pd tries only NAME.OS-ARCH-64.EXT (then -0.EXT), never the
  # old extensions. On Windows, x86-64 only: the usual Pd64 there.
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(DRAVEL_PLUGIN_SUFFIX ".windows-amd64-64.dll")
  elseif(WIN32)
    message(FATAL_ERROR "the 64-bit-float plug-in is built for x86-64 Windows, not 32-bit")
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(DRAVEL_PLUGIN_SUFFIX ".linux-arm64-64.so")
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
    set(DRAVEL_PLUGIN_SUFFIX ".linux-armv7-64.so")
  else()
    set(DRAVEL_PLUGIN_SUFFIX ".linux-amd64-64.so")
  endif()
elseif(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(DRAVEL_PLUGIN_SUFFIX ".m_amd64")
elseif(WIN32)
  set(DRAVEL_PLUGIN_SUFFIX ".dll")
elseif(APPLE)
  # one slice; scripts/macos-build joins both into dravel~.d_fat
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "arm64")
    set(DRAVEL_PLUGIN_SUFFIX ".d_arm64")
  else()
    set(DRAVEL_PLUGIN_SUFFIX ".d_amd64")
  endif()
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(DRAVEL_PLUGIN_SUFFIX ".l_arm64")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(DRAVEL_PLUGIN_SUFFIX ".l_arm")
else()
  set(DRAVEL_PLUGIN_SUFFIX ".pd_linux")
endif()

set(DRAVEL_VIA_DOUBLE_ENGINE OFF)
if(DRAVEL_VMATH STREQUAL "x86_64_linux" AND DRAVEL_TESTS AND DRAVEL_PD_FLOAT EQUAL 32)
  set(DRAVEL_VIA_DOUBLE_ENGINE ON)
endif()
