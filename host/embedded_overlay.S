/* The display program's executable image, carried inside the host.
   GKA_OVERLAY_IMAGE names the copy of the freshly built display program. */
    .section .rodata.gloamfin_embedded_overlay, "a"
    .balign 16
    .globl gloamfin_embedded_overlay_begin
gloamfin_embedded_overlay_begin:
    .incbin GKA_OVERLAY_IMAGE
    .globl gloamfin_embedded_overlay_end
gloamfin_embedded_overlay_end:
    .byte 0

#if defined(__ELF__)
/* The image is data: the host's stack stays non-executable. */
    .section .note.GNU-stack, "", @progbits
#endif
