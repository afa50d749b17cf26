// A show played in a real terminal (tmux) from a zip and from a floppy image: each pause shows
// what the headless dump of the same source shows, keys end the pauses and the show, and the
// note after the show says that the installer inside was not run.
#include <gtest/gtest.h>

#include <string>

#include "support/tmux_pane.h"
#include "host/text_page.h"
#include "support/make_sources.h"
#include "support/run_winshow.h"
#include "support/screen_compare.h"

TEST(TerminalSources, AShowInAnArchiveOrAnImagePlaysInTheTerminalAsHeadless) {
  if (TmuxPane::missing()) GTEST_SKIP() << "tmux is not installed, so there is no terminal to play in";
  const std::string from = make_temp_dir(), work = make_temp_dir();
  write_file(from + "/INSTALL.WIN",
             "B \xB1,1,7\r\nOA 0,3,10,44,11,1,15,1,14,0,0\r\nLAC 1,From an archive\r\nP 30\r\n"
             "OB 500,14,30,30,5,7,0,7,4,0,0\r\nLBC 1,second\r\n*\r\nP 30\r\n");
  write_file(from + "/INSTALL.EXE", "#!/bin/sh\necho ran > " + work + "/ran\n");
  ASSERT_TRUE(make_archive(from, work + "/show.zip", "zip"));
  ASSERT_TRUE(make_floppy_image(from, work + "/show.img", 720));
  for (const std::string& source : {work + "/show.zip", work + "/show.img"}) {
    SCOPED_TRACE(source);
    const std::string dumps = source + "-dumps";
    RunResult headless = run_winshow({"--headless", "--dump", dumps, source});
    ASSERT_EQ(headless.status, 0) << headless.err;
    TmuxPane pane(80, 25);
    pane.run(std::string(WINSHOW_BINARY) + " " + source + " 2>" + source + ".err; echo $? >" + source +
             ".status");
    EXPECT_TRUE(pane_shows(pane, read_page(dumps + "/0001.bin")));
    pane.keys("x");
    EXPECT_TRUE(pane_shows(pane, read_page(dumps + "/0002.bin")));
    pane.keys("Escape");
    EXPECT_EQ(wait_for_file(source + ".status"), "0\n");
    EXPECT_NE(read_file(source + ".err").find("INSTALL.EXE is not run: nothing on a disk image or in an archive is ever run"),
              std::string::npos)
        << read_file(source + ".err");
    EXPECT_EQ(read_file(work + "/ran"), "");
  }
}
