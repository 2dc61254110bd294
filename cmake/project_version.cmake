# The project's name for people and its version header. The version itself
# is written once, in the top CMakeLists.txt's project(); a build of part of
# the tree (the fuzz targets) reads it from there with gka_read_version.
set(GKA_PRODUCT_NAME "Gloamfin Kids Arena")

# gka_read_version(VAR): the version in the top CMakeLists.txt's project().
function(gka_read_version var)
  file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../CMakeLists.txt line
    REGEX "^project\\(gloamfin_kids_arena VERSION [0-9.]+")
  string(REGEX MATCH "VERSION ([0-9.]+)" ignored "${line}")
  set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# gka_version_header(VERSION): the library project_version, whose header
# project_version.h names the product and VERSION.
function(gka_version_header version)
  set(GKA_VERSION ${version})
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/project_version.h.in
    ${PROJECT_BINARY_DIR}/generated/project_version.h @ONLY)
  add_library(project_version INTERFACE)
  target_include_directories(project_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
endfunction()
