# {fmt} for the Windows cross-build: Debian's fmt headers, header-only,
# through an include folder that holds only them (as for Boost), so no
# other Linux header is seen.
set(GKA_FMT_HEADERS /usr/include/fmt CACHE PATH "Debian's fmt header folder")
include(${CMAKE_CURRENT_LIST_DIR}/linked_headers.cmake)
gka_linked_headers(gka_fmt_header_only fmt ${GKA_FMT_HEADERS} format.h libfmt-dev)
target_compile_definitions(gka_fmt_header_only INTERFACE FMT_HEADER_ONLY=1)
add_library(fmt::fmt-header-only ALIAS gka_fmt_header_only)
