# Boost for the Windows cross-build: Debian's Boost headers (the same 1.81
# the Linux build uses) through an include folder that holds only them, so
# no other Linux header is seen, and Boost.JSON built from its sources.
set(GKA_BOOST_HEADERS /usr/include/boost CACHE PATH "Debian's Boost header folder")
include(${CMAKE_CURRENT_LIST_DIR}/linked_headers.cmake)
gka_linked_headers(gka_boost_headers boost ${GKA_BOOST_HEADERS} version.hpp libboost1.81-dev)
# Windows 10 and later; Asio reads this to pick its socket interfaces.
target_compile_definitions(gka_boost_headers INTERFACE _WIN32_WINNT=0x0A00)
target_link_libraries(gka_boost_headers INTERFACE ws2_32 mswsock)
add_library(Boost::headers ALIAS gka_boost_headers)

add_library(gka_boost_json STATIC ${CMAKE_CURRENT_LIST_DIR}/boost_json.cpp)
target_link_libraries(gka_boost_json PUBLIC gka_boost_headers)
add_library(Boost::json ALIAS gka_boost_json)
