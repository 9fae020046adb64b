# Cross-building one slice of the macOS plug-in, x86_64 or arm64
# (-DDRAVEL_MACOS_ARCH=...), with the toolchain scripts/macos-toolchain installs
# (-DDRAVEL_MACOS_TOOLCHAIN=its folder): Zig's clang compiles against its macOS
# headers and libc++; Debian's ld64.lld-14 links a Pd bundle (cmake/macos_rules.cmake).
# scripts/macos-build builds both slices and joins them into dravel~.d_fat.
#
# The oldest macOS is 11.0 (Big Sur), the first that runs on Apple Silicon, so
# one minimum serves both slices; the static libc++ needs aligned_alloc, which
# libSystem has from 10.15 on, and Zig ships libSystem's stubs from 11 on.
set(CMAKE_SYSTEM_NAME Darwin)
set(DRAVEL_MACOS_MIN 11.0)
set(DRAVEL_MACOS_ARCH "" CACHE STRING "the slice: x86_64 or arm64")
set(DRAVEL_MACOS_TOOLCHAIN "" CACHE PATH "the folder scripts/macos-toolchain prints")
if(NOT DRAVEL_MACOS_ARCH MATCHES "^(x86_64|arm64)$")
  message(FATAL_ERROR "DRAVEL_MACOS_ARCH must be x86_64 or arm64, not '${DRAVEL_MACOS_ARCH}'")
endif()
if(NOT EXISTS "${DRAVEL_MACOS_TOOLCHAIN}/bin/c++-${DRAVEL_MACOS_ARCH}")
  message(FATAL_ERROR "DRAVEL_MACOS_TOOLCHAIN: no compiler in '${DRAVEL_MACOS_TOOLCHAIN}' (scripts/macos-toolchain)")
endif()
set(CMAKE_SYSTEM_PROCESSOR ${DRAVEL_MACOS_ARCH})
# try_compile runs in projects of its own: they need the same two settings
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DRAVEL_MACOS_ARCH DRAVEL_MACOS_TOOLCHAIN)
set(CMAKE_CXX_COMPILER ${DRAVEL_MACOS_TOOLCHAIN}/bin/c++-${DRAVEL_MACOS_ARCH})
set(CMAKE_C_COMPILER ${DRAVEL_MACOS_TOOLCHAIN}/bin/c++-${DRAVEL_MACOS_ARCH})
# No SDK, no xcrun: the compiler's own headers are the SDK.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "" FORCE)
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "" FORCE)
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "" FORCE)
# Zig's clang writes debugging information unless told not to; it would hold
# the build folder, and lld lays out the unwind tables differently with it.
set(CMAKE_CXX_FLAGS_INIT -g0)
# Zig's linker would make the test executables; the compiler checks need none.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
find_program(DRAVEL_LD64 ld64.lld-14 REQUIRED)
set(DRAVEL_MACOS_RUNTIME ${DRAVEL_MACOS_TOOLCHAIN}/lib/${DRAVEL_MACOS_ARCH})
set(CMAKE_USER_MAKE_RULES_OVERRIDE_CXX ${CMAKE_CURRENT_LIST_DIR}/macos_rules.cmake)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
