# The variant the plug-in chooses on x86-64 for a glibc release ("2.41"), into
# OUT: read from the table the choice itself is compiled from (one
# "{MINOR, Kind::NAME}," a line in glibc_release.cpp); "system" for another.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../engine/vmath/glibc_release.cpp dravel_glibc_releases
  REGEX "^ *\\{[0-9]+, Kind::[a-z_]+\\},")
if(NOT dravel_glibc_releases)
  message(FATAL_ERROR "no glibc releases read from engine/vmath/glibc_release.cpp")
endif()
function(dravel_glibc_release_math libc out)
  set(math system)
  if(libc MATCHES "^2\\.([0-9]+)$")
    set(minor ${CMAKE_MATCH_1})
    foreach(line IN LISTS dravel_glibc_releases)
      if(line MATCHES "\\{${minor}, Kind::([a-z_]+)\\}")
        set(math ${CMAKE_MATCH_1})
        break()
      endif()
    endforeach()
  endif()
  set(${out} ${math} PARENT_SCOPE)
endfunction()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../engine/vmath/glibc_release.cpp)
