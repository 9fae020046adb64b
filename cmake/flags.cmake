# Flags for our own targets. The engine's results must be bit-exact in the order
# its formulas are written: no fused multiply-add, no fast-math, x87 never.
add_library(dravel_flags INTERFACE)
target_compile_options(dravel_flags INTERFACE
  -Wall -Wextra -ffp-contract=off -fno-fast-math)
if(DRAVEL_WERROR)
  target_compile_options(dravel_flags INTERFACE -Werror)
endif()
if(CMAKE_SYSTEM_PROCESSOR MATCHES "i.86" OR CMAKE_CXX_COMPILER MATCHES "i686")
  target_compile_options(dravel_flags INTERFACE -msse2 -mfpmath=sse)
endif()

if(DRAVEL_FUZZ)
  # clang's function-type check is left out: Pd calls every method through an
  # untyped pointer, and so does the test host standing in for it.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
    -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(DRAVEL_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(DRAVEL_SANITIZE)
  # and with assertions: the engine asserts the invariants its fast paths rest on
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -UNDEBUG)
  add_link_options(-fsanitize=address,undefined)
endif()
