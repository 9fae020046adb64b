# The Pds that the tests in real Pd run in. Each is one file of "key=value"
# lines (read by pd_patch.cpp); pd_tests runs once per file, with DRAVEL_PD_TARGET
# naming it.
#
# dravel_pd_target(NAME name PD binary PLUGIN file REFERENCE file
#                  PD_VERSION version LIBC version [REFERENCE_LIBC version] [PD_PLUGIN file]
#                  [RUNNER words] [REFERENCE_RUNNER words] [PD_FLAGS flags]
#                  [TABWRITE zeroes|keep|finite] [MATH fdlibm|correctly_rounded|system]
#                  [TEST_PREFIX prefix] [EXCLUDE patterns...] [LABELS labels...] [DEFAULT])
#   RUNNER goes before Pd (a loader line, an emulator), REFERENCE_RUNNER before
#   the reference program so that it runs on the libc Pd runs on; REFERENCE_LIBC
#   names the libc it runs on where that is not Pd's (one whose mathematics the
#   libm_digest test proves to give the same bits). PLUGIN is the plug-in the
#   reference runs, PD_PLUGIN the one Pd loads (by default the same): a
#   64-bit-float Pd loads that flavour's, and its output must be what the
#   reference gives with the 32-bit one. PLUGIN and REFERENCE may be generator
#   expressions. TABWRITE: [tabwrite~] zeroes tiny, huge and non-finite values
#   (32-bit-float Pd on x86, 32-bit ARM and arm64 from 0.55), keeps every value (arm64 Pd 0.53), or zeroes
#   only the non-finite ones (64-bit-float Pd). EXCLUDE leaves out tests (gtest
#   patterns); the multichannel ones are left out before Pd 0.54 anyway. DEFAULT
#   makes it the Pd that pd_tests uses when DRAVEL_PD_TARGET is unset. MATH is the
#   vector mathematics the plug-in must choose on that libc; by default the one
#   its glibc release calls for on x86-64 (dravel_glibc_release_math), else the
#   system's functions. Every test is labelled pd and LABELS (platform for a Pd
#   other than this machine's), the soak slow; in the DEFAULT Pd one bit-exact
#   case is the fast loop's smoke test (scripts/quick).
function(dravel_pd_target)
  cmake_parse_arguments(T "DEFAULT"
    "NAME;PD;PLUGIN;PD_PLUGIN;REFERENCE;PD_VERSION;LIBC;REFERENCE_LIBC;RUNNER;REFERENCE_RUNNER;PD_FLAGS;TABWRITE;MATH;TEST_PREFIX"
    "EXCLUDE;LABELS" ${ARGN})
  if(NOT T_TABWRITE)
    set(T_TABWRITE zeroes)
  endif()
  if(NOT T_PD_PLUGIN)
    set(T_PD_PLUGIN ${T_PLUGIN})
  endif()
  if(NOT T_MATH)
    dravel_glibc_release_math(${T_LIBC} T_MATH)
  endif()
  if(NOT T_REFERENCE_LIBC)
    set(T_REFERENCE_LIBC ${T_LIBC})
  endif()
  if(T_PD_VERSION VERSION_LESS 0.54)
    list(APPEND T_EXCLUDE "*/Multichannel.*")
  endif()
  set(slow "Soak.*")
  set(smoke "RatesAndArguments/InPd.BitExactToTheTestHost/r44100_no_argument")
  set(fast_excluded ${T_EXCLUDE} ${slow})
  if(T_DEFAULT)
    list(APPEND fast_excluded ${smoke})
  endif()
  list(JOIN fast_excluded ":" fast_excluded)
  list(JOIN T_EXCLUDE ":" excluded)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/pd_targets/${T_NAME}.txt)
  file(GENERATE OUTPUT ${file} CONTENT
"name=${T_NAME}
runner=${T_RUNNER}
pd=${T_PD}
pd_flags=${T_PD_FLAGS}
plugin=${T_PLUGIN}
pd_plugin=${T_PD_PLUGIN}
plugin_dir=$<PATH:GET_PARENT_PATH,${T_PD_PLUGIN}>
reference=${T_REFERENCE}
reference_runner=${T_REFERENCE_RUNNER}
pd_version=${T_PD_VERSION}
libc=${T_LIBC}
reference_libc=${T_REFERENCE_LIBC}
tabwrite=${T_TABWRITE}
math=${T_MATH}
")
  if(T_DEFAULT)
    target_compile_definitions(dravel_pd_runner PUBLIC DRAVEL_PD_TARGET_DEFAULT="${file}")
  endif()
  set(discovery pd_tests_${T_NAME})
  set(labels pd ${T_LABELS})
  gtest_discover_tests(pd_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "${T_TEST_PREFIX}" TEST_FILTER "*-${fast_excluded}"
    TEST_LIST ${discovery}
    PROPERTIES TIMEOUT 1200 ENVIRONMENT "DRAVEL_PD_TARGET=${file}")
  dravel_label_discovered(${discovery} "${labels}")
  gtest_discover_tests(pd_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "${T_TEST_PREFIX}" TEST_FILTER "${slow}-${excluded}"
    TEST_LIST ${discovery}_slow
    PROPERTIES TIMEOUT 1200 ENVIRONMENT "DRAVEL_PD_TARGET=${file}")
  dravel_label_discovered(${discovery}_slow "${labels};slow")
  if(T_DEFAULT)
    gtest_discover_tests(pd_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "${T_TEST_PREFIX}" TEST_FILTER "${smoke}"
      TEST_LIST ${discovery}_smoke
      PROPERTIES TIMEOUT 1200 ENVIRONMENT "DRAVEL_PD_TARGET=${file}")
    dravel_label_discovered(${discovery}_smoke "pd;smoke")
  endif()
  set_property(GLOBAL APPEND PROPERTY DRAVEL_PD_TARGET_FILES ${file})
endfunction()

# The Pd and libc versions of a tree unpacked by scripts/sysroot, into pd_version
# and libc.
macro(dravel_sysroot_versions root)
  file(STRINGS ${root}/../packages.txt packages)
  foreach(line IN LISTS packages)
    if(line MATCHES "^puredata(64)?-core ([0-9.]+)")
      set(pd_version ${CMAKE_MATCH_2})
    elseif(line MATCHES "^libc6 ([0-9.]+)")
      set(libc ${CMAKE_MATCH_1})
    endif()
  endforeach()
endmacro()

# A Debian system unpacked by scripts/sysroot, run natively on x86-64 through its
# own loader: its Pd and our reference then use its libc. Versions come from the
# packages unpacked (DIR/packages.txt beside DIR/root). With REFERENCE_LIBC the
# reference runs on this machine's libc, of that version, instead: for a system
# too old for programs built here (see dravel_pd_target). [PD_NAME pd64] runs its
# 64-bit-float Pd (with PD_PLUGIN and TABWRITE finite).
function(dravel_pd_sysroot_target name root)
  cmake_parse_arguments(S "" "REFERENCE_LIBC;PD_NAME" "" ${ARGN})
  if(NOT S_PD_NAME)
    set(S_PD_NAME pd)
  endif()
  dravel_sysroot_versions(${root})
  # releases before the merged /usr keep the C library in /lib
  set(lib ${root}/usr/lib/x86_64-linux-gnu)
  set(libs ${lib}:${root}/lib/x86_64-linux-gnu)
  if(NOT EXISTS ${lib}/ld-linux-x86-64.so.2)
    set(lib ${root}/lib/x86_64-linux-gnu)
  endif()
  set(loader "${lib}/ld-linux-x86-64.so.2 --inhibit-cache --library-path ${libs}")
  if(S_REFERENCE_LIBC)
    set(reference_runner "")
  else()
    set(reference_runner "${loader}")
    set(S_REFERENCE_LIBC ${libc})
  endif()
  # -nostdpath: its standard folders would be this machine's, with its own externals
  dravel_pd_target(NAME ${name} PD ${root}/usr/lib/puredata/bin/${S_PD_NAME} RUNNER "${loader}" PD_FLAGS -nostdpath
    PLUGIN $<TARGET_FILE:dravel_pd> REFERENCE $<TARGET_FILE:pd_reference> REFERENCE_RUNNER "${reference_runner}"
    PD_VERSION ${pd_version} LIBC ${libc} REFERENCE_LIBC ${S_REFERENCE_LIBC} TEST_PREFIX "${name}."
    LABELS platform ${S_UNPARSED_ARGUMENTS})
endfunction()

# Debian's Pd for another processor, unpacked by scripts/sysroot, run under
# qemu-user (EMULATOR) with that tree as its root. The plug-in and pd_reference
# come from the cross build for that processor (BUILD); the reference runs under
# the same emulator on the same tree, so on the libc Pd runs on. [PD_NAME pd64]
# as above; MATH (in the further arguments) by default from the release, as
# natively.
function(dravel_pd_qemu_target name emulator root build plugin_name)
  cmake_parse_arguments(S "" "PD_NAME" "" ${ARGN})
  if(NOT S_PD_NAME)
    set(S_PD_NAME pd)
  endif()
  dravel_sysroot_versions(${root})
  set(runner "${emulator} -L ${root}")
  # -nostdpath: its standard folders would be this machine's, with amd64 externals
  dravel_pd_target(NAME ${name} PD ${root}/usr/lib/puredata/bin/${S_PD_NAME} RUNNER "${runner}" PD_FLAGS -nostdpath
    PLUGIN ${build}/pd/dravel~/${plugin_name} REFERENCE ${build}/tests/pd_reference REFERENCE_RUNNER "${runner}"
    PD_VERSION ${pd_version} LIBC ${libc} TEST_PREFIX "${name}." LABELS platform arm ${S_UNPARSED_ARGUMENTS})
endfunction()
