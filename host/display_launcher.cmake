# Display launcher: carries the display program's executable image and
# starts it. Included from this directory's CMakeLists.txt.

enable_language(ASM)
find_package(OpenSSL REQUIRED)

# A copy of the display program at a fixed path in the build tree. It depends
# on the program's file, so every rebuilt display is embedded afresh.
set(GKA_EMBEDDED_OVERLAY ${CMAKE_CURRENT_BINARY_DIR}/embedded/overlay.image)
add_custom_command(
  OUTPUT ${GKA_EMBEDDED_OVERLAY}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:overlay> ${GKA_EMBEDDED_OVERLAY}
  DEPENDS overlay
  COMMENT "Embedding the display program"
  VERBATIM)

# .incbin in the assembler file reads the copy above.
set_source_files_properties(embedded_overlay.S PROPERTIES
  COMPILE_DEFINITIONS "GKA_OVERLAY_IMAGE=\"${GKA_EMBEDDED_OVERLAY}\""
  OBJECT_DEPENDS ${GKA_EMBEDDED_OVERLAY})

if(WIN32)
  set(GKA_LAUNCHER_PLATFORM_SOURCES sha256_windows.cpp child_process_windows.cpp overlay_file_windows.cpp)
  set(GKA_LAUNCHER_PLATFORM_LIBS bcrypt)
else()
  set(GKA_LAUNCHER_PLATFORM_SOURCES sha256_openssl.cpp child_process_posix.cpp overlay_file_posix.cpp)
  set(GKA_LAUNCHER_PLATFORM_LIBS OpenSSL::Crypto)
endif()

add_library(display_launcher STATIC
  display_launcher.cpp
  embedded_overlay.S
  ${GKA_EMBEDDED_OVERLAY}
  ${GKA_LAUNCHER_PLATFORM_SOURCES})
target_include_directories(display_launcher PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(display_launcher PRIVATE ${GKA_LAUNCHER_PLATFORM_LIBS} Threads::Threads)
# A compiler cache keys on the assembler text, not on the file .incbin pulls
# in, and would hand back a stale image.
set_target_properties(display_launcher PROPERTIES ASM_COMPILER_LAUNCHER "")
