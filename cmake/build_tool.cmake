# gka_build_tool(<name> <program variable> SOURCES <file>... [LIBRARIES <lib>...])
#
# A generator the build runs on the build machine (the creature art, the
# sound clips). A native build compiles it here; a cross-build (for
# Windows) takes a ready one from the cache variable <program variable>, or
# builds it natively in a sub-build of the calling folder alone. Sets, in
# the caller's scope, <name>_program (the program to run) and
# <name>_target (what a command that runs it depends on).
function(gka_build_tool name program_var)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;LIBRARIES")
  if(NOT CMAKE_CROSSCOMPILING)
    add_executable(${name} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})
    # The game's words come from the one list in types/.
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../..)
    set(program $<TARGET_FILE:${name}>)
    set(target ${name})
  elseif(${program_var})
    set(program ${${program_var}})
    set(target ${${program_var}})
  else()
    include(ExternalProject)
    set(program ${CMAKE_CURRENT_BINARY_DIR}/native/${name})
    ExternalProject_Add(${name}_native
      SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}
      BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/native
      CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
      INSTALL_COMMAND ""
      BUILD_BYPRODUCTS ${program}
      BUILD_ALWAYS TRUE)
    set(target ${name}_native)
  endif()
  set(${name}_program ${program} PARENT_SCOPE)
  set(${name}_target ${target} PARENT_SCOPE)
endfunction()
