# gka_linked_headers(<target> <name> <folder>): an INTERFACE library whose
# include folder holds only <name>, a link to Debian's header folder
# <folder>, so that the cross-build sees those headers and no other Linux
# header beside them.
function(gka_linked_headers target name folder)
  set(include ${CMAKE_BINARY_DIR}/${name}-include)
  file(MAKE_DIRECTORY ${include})
  file(CREATE_LINK ${folder} ${include}/${name} SYMBOLIC)
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${include})
endfunction()
