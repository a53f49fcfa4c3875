/*
 * Embeds the icon's PNG file in read-only data at build time and returns it as a view bounded by
 * two assembler labels.
 */
#include "app/app_icon.hpp"

#include <cstddef>

extern "C" const char tulvo_icon_png[];
extern "C" const char tulvo_icon_png_end[];
asm(".section .rodata\n.global tulvo_icon_png\n.global tulvo_icon_png_end\n.balign 16\n"
    "tulvo_icon_png:\n.incbin \"" TULVO_ICON_FILE "\"\ntulvo_icon_png_end:\n.byte 0\n.text\n");

namespace tulvo {

std::string_view appIconPng() {
  return std::string_view(tulvo_icon_png, size_t(tulvo_icon_png_end - tulvo_icon_png));
}

}  // namespace tulvo
