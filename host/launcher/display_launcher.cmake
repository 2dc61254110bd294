# Display launcher: carries the display program's executable image and
# starts it. Included from host/CMakeLists.txt.

# A copy of the display program at a fixed path in the build tree. It depends
# on the program's file, so every rebuilt display is embedded afresh. In
# optimised Linux builds the copy loses its debug information, which would
# be most of the host's size (run build/overlay/overlay to debug the
# display); Windows programs link stripped and may be signed already.
set(GKA_EMBEDDED_OVERLAY ${CMAKE_CURRENT_BINARY_DIR}/embedded/overlay.image
  CACHE INTERNAL "The display program's image as the host carries it")
set(embed_commands COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:overlay> ${GKA_EMBEDDED_OVERLAY})
if(NOT WIN32 AND CMAKE_STRIP AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  list(APPEND embed_commands COMMAND ${CMAKE_STRIP} --strip-debug ${GKA_EMBEDDED_OVERLAY})
endif()
# A signed build (scripts/package.sh with a certificate) signs the copy, so
# the display the host writes out and the one installed beside it carry
# the signature.
set(GKA_SIGN_CERT "" CACHE FILEPATH "PEM certificate to sign the Windows programs with")
set(GKA_SIGN_KEY "" CACHE FILEPATH "PEM private key of GKA_SIGN_CERT")
set(GKA_SIGN_PASSWORD_FILE "" CACHE FILEPATH "File holding the password of GKA_SIGN_KEY")
set(GKA_SIGN_TIMESTAMP_URL "" CACHE STRING "Time-stamping service for signing (off when empty)")
if(WIN32 AND GKA_SIGN_CERT AND GKA_SIGN_KEY)
  list(APPEND embed_commands COMMAND ${CMAKE_COMMAND} -E env GKA_SIGN_CERT=${GKA_SIGN_CERT}
    GKA_SIGN_KEY=${GKA_SIGN_KEY} GKA_SIGN_PASSWORD_FILE=${GKA_SIGN_PASSWORD_FILE}
    GKA_SIGN_TIMESTAMP_URL=${GKA_SIGN_TIMESTAMP_URL}
    bash ${PROJECT_SOURCE_DIR}/scripts/sign-windows.sh ${GKA_EMBEDDED_OVERLAY})
endif()
add_custom_command(
  OUTPUT ${GKA_EMBEDDED_OVERLAY}
  ${embed_commands}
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
