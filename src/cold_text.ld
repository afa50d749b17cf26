/* Code a show in a terminal never runs, moved behind the code it does run.
 *
 * The kernel maps a program's pages around every page it faults in (64 KB at a time), so a
 * routine that never runs but lies beside one that does is made resident all the same. Placing
 * the rarely run code in a section of its own after .text keeps the pages a show touches
 * together, and the rest is never mapped. Nothing changes but the order.
 *
 * What goes here: the compiler's cold parts of every function (the branches it knows to be
 * unlikely) and every function the source marks [[gnu::cold]] (the help, error and conversion
 * paths of the command line and the system part); the recordings and pictures with giflib,
 * libpng and zlib, and libpng's maths (png_maths.cpp, GCC's quad-precision library with libgcc's
 * quad-precision arithmetic, and the square roots of the C library's static maths library); the
 * checker and the words of the notices it tells; the headless host; the unwinder and the
 * demangler (only reached when something is thrown or fails), the file system code of the C++
 * library, and what only a source other than a plain folder, the gallery or --html runs: finding
 * shows in images and archives (libarchive and the compressions it reads), the gallery with
 * nettle's hashes (but nettle's choice of routines for the processor, made in a constructor at
 * every start, and the cpuid it reads stay with the hot code), the web page. None of these
 * objects may hold a static constructor or a global with a destructor: that would run at every
 * start or exit and bring its pages back.
 *
 * Every pattern below must match: tests/cli/cold_layout_test.sh reads the link map and fails on
 * a pattern that places nothing (in either section), and on a function marked cold that is not
 * here.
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
    *libpng16.a:*(.text .text.*)
    *png_maths.cpp.o(.text .text.*)
    *libquadmath.a:*(.text .text.*)
    *libm-*.a:*(.text .text.*)
    *libgcc.a:*tf*.o(.text .text.*)
    *libgcc.a:sfp-exceptions.o(.text .text.*)
    *libwinshow_cli.a:check.cpp.o(.text .text.*)
    *libwinshow_screen.a:notice.cpp.o(.text .text.*)
    *libwinshow_host_headless.a:headless_host.cpp.o(.text .text.*)
    *libgcc_eh.a:*(.text .text.*)
    *libstdc++.a:cp-demangle.o(.text .text.*)
    *libstdc++.a:eh_personality.o(.text .text.*)
    *libstdc++.a:fs_path.o(.text .text.*)
    *libstdc++.a:fs_ops.o(.text .text.*)
    *libwinshow_cli.a:gallery.cpp.o(.text .text.*)
    *libwinshow_cli.a:html_page.cpp.o(.text .text.*)
    *libwinshow_cli.a:web_player.cpp.o(.text .text.*)
    *libwinshow_host_system.a:source.cpp.o(.text .text.*)
    *libwinshow_host_system.a:container.cpp.o(.text .text.*)
    *libwinshow_host_system.a:fat_image.cpp.o(.text .text.*)
    *libwinshow_host_system.a:archive_reader.cpp.o(.text .text.*)
    *libarchive.a:*(.text .text.*)
    *libzstd.a:*(.text .text.*)
    *liblz4.a:*(.text .text.*)
    *libbz2.a:*(.text .text.*)
    *liblzma.a:*(.text EXCLUDE_FILE(*crc64_fast.o) .text.*)
    *libnettle.a:sha*.o(.text .text.*)
    *libnettle.a:aes*.o(.text .text.*)
    *libnettle.a:cbc*.o(.text .text.*)
    *libnettle.a:ghash*.o(.text .text.*)
    *libnettle.a:memxor*.o(.text .text.*)
    *libnettle.a:hmac*.o(.text .text.*)
    *libnettle.a:pbkdf2*.o(.text .text.*)
  }
}
INSERT AFTER .fini;

/* The same for read-only data: the web player's files (the largest part by far), the tables of
 * zlib, giflib, libpng, the quad-precision maths and nettle, and the constants of the code above
 * that has data of its own, behind the data a show reads. */
SECTIONS
{
  .rodata.cold :
  {
    *(.rodata.winshow_web)
    *libwinshow_host_outputs.a:*(.rodata .rodata.*)
    *libgif.a:*(.rodata .rodata.*)
    *libz.a:*(.rodata .rodata.*)
    *libpng16.a:*(.rodata .rodata.*)
    *libquadmath.a:*(.rodata .rodata.*)
    *libnettle.a:aes*.o(.rodata .rodata.*)
    *libnettle.a:sha*.o(.rodata .rodata.*)
    *libwinshow_cli.a:check.cpp.o(.rodata .rodata.*)
    *libwinshow_screen.a:notice.cpp.o(.rodata .rodata.*)
    *libwinshow_cli.a:gallery.cpp.o(.rodata .rodata.*)
    *libwinshow_cli.a:html_page.cpp.o(.rodata .rodata.*)
    *libwinshow_host_system.a:source.cpp.o(.rodata .rodata.*)
    *libwinshow_host_system.a:container.cpp.o(.rodata .rodata.*)
    *libwinshow_host_system.a:fat_image.cpp.o(.rodata .rodata.*)
    *libwinshow_host_system.a:archive_reader.cpp.o(.rodata .rodata.*)
    *libarchive.a:*(.rodata .rodata.*)
    *libzstd.a:*(.rodata .rodata.*)
    *libbz2.a:*(.rodata .rodata.*)
    *liblzma.a:*(.rodata .rodata.*)
  }
}
INSERT AFTER .gcc_except_table;
