/* Code a show in a terminal never runs, moved behind the code it does run.
 *
 * The kernel maps a program's pages around every page it faults in (64 KB at a time), so a
 * routine that never runs but lies beside one that does is made resident all the same. Placing
 * the rarely run code in a section of its own after .text keeps the pages a show touches
 * together, and the rest is never mapped. Nothing changes but the order: a name here that no
 * longer exists matches nothing, and code left out of the list stays in .text.
 *
 * What goes here: the compiler's cold parts of every function (the branches it knows to be
 * unlikely), the recordings and pictures with giflib and zlib, the checker, the headless host,
 * the unwinder and the demangler (only reached when something is thrown or fails), and the
 * help, error and conversion paths of the command line and the file helpers. None of these
 * objects may hold a static constructor or a global with a destructor: that would run at every
 * start or exit and bring its pages back.
 *
 * Added to the linker's own script (INSERT), for the release program only (src/CMakeLists.txt). */
SECTIONS
{
  .text.cold :
  {
    *(.text.unlikely .text.*_unlikely .text.unlikely.*)
    *libwinshow_host_outputs.a:*(.text .text.*)
    *libgif.a:*(.text .text.*)
    *libz.a:*(.text .text.*)
    *libwinshow_cli.a:check.cpp.o(.text .text.*)
    *libwinshow_host_headless.a:headless_host.cpp.o(.text .text.*)
    *libgcc_eh.a:*(.text .text.*)
    *libstdc++.a:cp-demangle.o(.text .text.*)
    *libstdc++.a:eh_personality.o(.text .text.*)
    *libwinshow_cli.a:options.cpp.o(.text.*usage_text* .text.*unknown_option* .text.*set_screen*
                                    .text.*set_encoding* .text.*parse_key_list*)
    *libwinshow_cli.a:run.cpp.o(.text.*convert_file*)
    *libwinshow_host_system.a:show_file.cpp.o(.text.*replacement_messages*)
    *libwinshow_host_system.a:child_program.cpp.o(.text.*not_started*)
    *libwinshow_host_system.a:notes.cpp.o(.text.*note_after_show*)
    *libwinshow_host_terminal.a:tty_screen.cpp.o(.text.*tty_show_size_prompt*)
    *libwinshow_host_system.a:directory_drive.cpp.o(.text.*introsort_loop* .text.*insertion_sort*)
    *libwinshow_host_tables.a:cp437.cpp.o(.text.*cp437_to_utf8* .text.*utf8_to_cp437* .text.*append_utf8*)
    *libstdc++.a:fs_path.o(.text .text.*)
    *libstdc++.a:fs_ops.o(.text .text.*)
  }
}
INSERT AFTER .fini;
