# gka_linked_headers(<target> <name> <folder> <marker> <package>): an
# INTERFACE library whose include folder holds only <name>, a link to
# Debian's header folder <folder>, so that the cross-build sees those
# headers and no other Linux header beside them. <folder> must hold the file
# <marker>; else the configuration stops and names the Debian <package>.
function(gka_linked_headers target name folder marker package)
  if(NOT EXISTS ${folder}/${marker})
    message(FATAL_ERROR "No ${name} headers at ${folder} (install ${package})")
  endif()
  set(include ${CMAKE_BINARY_DIR}/${name}-include)
  file(MAKE_DIRECTORY ${include})
  file(CREATE_LINK ${folder} ${include}/${name} SYMBOLIC)
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${include})
endfunction()
