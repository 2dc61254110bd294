# gka_embed_files(<assembler-out> <symbol-prefix> <file>...)
#
# Writes an assembler source that carries each file, byte for byte, as
# read-only data of the program: file number N (from 0, in the order given)
# lies between the symbols <prefix>_N_begin and <prefix>_N_end. Add the
# written file to a target's sources; it is rebuilt when any file changes.
function(gka_embed_files asm_out prefix)
  enable_language(ASM)
  set(text "/* Written by gka_embed_files; carries files inside the program. */\n")
  string(APPEND text "#if defined(_WIN32)\n    .section .rdata, \"dr\"\n#else\n    .section .rodata\n#endif\n")
  set(index 0)
  foreach(file IN LISTS ARGN)
    set(sym "${prefix}_${index}")
    string(APPEND text "    .balign 16\n    .globl ${sym}_begin\n${sym}_begin:\n"
                       "    .incbin \"${file}\"\n    .globl ${sym}_end\n${sym}_end:\n")
    math(EXPR index "${index} + 1")
  endforeach()
  # A zero byte after the last file keeps its end symbol inside the section.
  string(APPEND text "    .byte 0\n    .text\n")
  string(APPEND text "#if defined(__ELF__)\n/* Data only: the stack stays non-executable. */\n"
                     "    .section .note.GNU-stack, \"\", @progbits\n#endif\n")
  file(CONFIGURE OUTPUT ${asm_out} CONTENT "${text}" @ONLY)
  # .incbin reads the files, which the compiler's dependency scan misses.
  set_source_files_properties(${asm_out} PROPERTIES OBJECT_DEPENDS "${ARGN}")
endfunction()
