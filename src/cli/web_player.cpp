// The web player's files, taken into the program as they are (the assembler's .incbin) when the
// build made them: WINSHOW_WEB_PAGE and WINSHOW_WEB_PROGRAM name them. They lie in a read-only
// section of their own that no page of memory is given for until --html reads it.
#include "cli/web_player.h"

#if defined(WINSHOW_WEB_PAGE) && defined(WINSHOW_WEB_PROGRAM)
__asm__(".pushsection .rodata.winshow_web,\"a\",@progbits\n"
        ".hidden winshow_web_page_start, winshow_web_page_end\n"
        ".hidden winshow_web_program_start, winshow_web_program_end\n"
        "winshow_web_page_start:\n"
        ".incbin \"" WINSHOW_WEB_PAGE "\"\n"
        "winshow_web_page_end:\n"
        "winshow_web_program_start:\n"
        ".incbin \"" WINSHOW_WEB_PROGRAM "\"\n"
        "winshow_web_program_end:\n"
        ".popsection\n");
extern "C" const char winshow_web_page_start[], winshow_web_page_end[];
extern "C" const char winshow_web_program_start[], winshow_web_program_end[];

std::string_view web_page_template() {
  return {winshow_web_page_start, size_t(winshow_web_page_end - winshow_web_page_start)};
}

std::string_view web_page_program() {
  return {winshow_web_program_start, size_t(winshow_web_program_end - winshow_web_program_start)};
}
#else
std::string_view web_page_template() { return {}; }
std::string_view web_page_program() { return {}; }
#endif
