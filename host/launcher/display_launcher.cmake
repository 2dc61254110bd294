# Display launcher: carries the display program's executable image and
# starts it. Included from host/CMakeLists.txt.

# A copy of the display program at a fixed path in the build tree. It depends
# on the program's file, so every rebuilt display is embedded afresh.
set(GKA_EMBEDDED_OVERLAY ${CMAKE_CURRENT_BINARY_DIR}/embedded/overlay.image)
add_custom_command(
  OUTPUT ${GKA_EMBEDDED_OVERLAY}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:overlay> ${GKA_EMBEDDED_OVERLAY}
  DEPENDS overlay
  COMMENT "Embedding the display program"
  VERBATIM)
add_custom_target(embedded_overlay_image DEPENDS ${GKA_EMBEDDED_OVERLAY})

if(WIN32)
  set(GKA_LAUNCHER_PLATFORM_SOURCES platform/sha256_windows.cpp
    platform/child_process_windows.cpp platform/overlay_file_windows.cpp)
  set(GKA_LAUNCHER_PLATFORM_LIBS bcrypt)
else()
  # Only the digest needs OpenSSL, and only here.
  find_package(OpenSSL REQUIRED)
  set(GKA_LAUNCHER_PLATFORM_SOURCES platform/sha256_openssl.cpp
    platform/child_process_posix.cpp platform/overlay_file_posix.cpp)
  set(GKA_LAUNCHER_PLATFORM_LIBS OpenSSL::Crypto)
endif()

add_library(display_launcher STATIC
  launcher/display_launcher.cpp
  ${GKA_LAUNCHER_PLATFORM_SOURCES})
gka_embed_file(display_launcher gloamfin_embedded_overlay ${GKA_EMBEDDED_OVERLAY}
  DEPENDS embedded_overlay_image)
target_include_directories(display_launcher PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(display_launcher PRIVATE ${GKA_LAUNCHER_PLATFORM_LIBS} Threads::Threads)
