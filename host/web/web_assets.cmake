# The controller page's files and the creature sheets, embedded into the
# `web_assets` library. Included from host/CMakeLists.txt.

# Page files under web/pages/; the grown-up's are served only to the PC itself.
set(web_page_files index.html controller.css controller.js controller-link.js)
set(web_grown_up_files grown-up.html grown-up.css grown-up.js)

set(web_table ${CMAKE_CURRENT_BINARY_DIR}/web_assets_table.cpp)
add_library(web_assets STATIC ${web_table})
target_include_directories(web_assets PUBLIC ${PROJECT_SOURCE_DIR})

set(web_symbols "")
set(web_rows "")
set(web_index 0)
macro(gka_add_web_file file url grown_up)
  set(sym "gka_web_${web_index}")
  gka_embed_file(web_assets ${sym} ${file})
  string(APPEND web_symbols "extern const unsigned char ${sym}_begin[];\nextern const unsigned char ${sym}_end[];\n")
  string(APPEND web_rows "      {\"${url}\", bytesBetween(${sym}_begin, ${sym}_end), ${grown_up}},\n")
  math(EXPR web_index "${web_index} + 1")
endmacro()

foreach(name IN LISTS web_page_files)
  gka_add_web_file(${CMAKE_CURRENT_SOURCE_DIR}/web/pages/${name} "/${name}" false)
endforeach()
foreach(name IN LISTS web_grown_up_files)
  gka_add_web_file(${CMAKE_CURRENT_SOURCE_DIR}/web/pages/${name} "/${name}" true)
endforeach()

set(web_sprites "")
if(DEFINED GKA_SPRITE_PNGS)
  set(web_sprites ${GKA_SPRITE_PNGS})
endif()
foreach(png IN LISTS web_sprites)
  get_filename_component(key "${png}" NAME_WLE)
  gka_add_web_file(${png} "/sprites/${key}.png" false)
endforeach()

# Starters: species that evolve from nothing and are not another's copy.
set(starters "")
if(DEFINED GKA_SPECIES_FILE AND web_sprites)
  file(STRINGS ${GKA_SPECIES_FILE} species_lines REGEX "^[a-z]")
  foreach(line IN LISTS species_lines)
    if(line MATCHES " parent=" OR line MATCHES " alias=")
      continue()
    endif()
    string(REGEX MATCH "^[a-z0-9_]+" key "${line}")
    list(APPEND starters "\"${key}\"")
  endforeach()
endif()
list(JOIN starters "," GKA_STARTER_SPECIES)
set(GKA_STARTER_SPECIES "[${GKA_STARTER_SPECIES}]")
set(GKA_WEB_SYMBOLS "${web_symbols}")
set(GKA_WEB_ROWS "${web_rows}")

configure_file(web/web_assets_table.cpp.in ${web_table} @ONLY)
if(TARGET creature_sheets)
  add_dependencies(web_assets creature_sheets)
endif()
