// Recordings made to be shared: a GIF that loops when asked (and only then: without the option
// it is the very file it was), a cast with a title, and a cast whose timestamp SOURCE_DATE_EPOCH
// fixes, so that the same show gives the same bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/outputs/pictures.h"
#include "support/run_winshow.h"

namespace {
// The demo played headless with ARGS added.
RunResult demo_with(std::vector<std::string> args) {
  std::vector<std::string> all = {"--headless", "-C", std::string(WINSHOW_SOURCE_DIR) + "/examples/demo"};
  all.insert(all.end(), args.begin(), args.end());
  return run_winshow(all);
}

// The first line of the file at PATH.
std::string header_of(const std::string& path) {
  const std::string text = read_file(path);
  return text.substr(0, text.find('\n'));
}
}  // namespace

TEST(Sharing, GifLoopAddsTheLoopExtensionAndNothingElse) {
  const std::string dir = make_temp_dir();
  ASSERT_EQ(demo_with({"--gif", dir + "/once.gif"}).status, 0);
  ASSERT_EQ(demo_with({"--gif", dir + "/loop.gif", "--gif-loop"}).status, 0);
  std::string error;
  const DecodedGif once = read_gif_file(dir + "/once.gif", error);
  ASSERT_EQ(error, "");
  const DecodedGif loop = read_gif_file(dir + "/loop.gif", error);
  ASSERT_EQ(error, "");
  EXPECT_FALSE(once.loops);
  EXPECT_TRUE(loop.loops);
  // The extension says "for ever" (a count of 0), and the rest of the file is the same bytes.
  const std::string extension = std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  const std::string looped = read_file(dir + "/loop.gif");
  const size_t at = looped.find(extension);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(looped.substr(0, at) + looped.substr(at + extension.size()), read_file(dir + "/once.gif"));
  ASSERT_EQ(loop.frames.size(), once.frames.size());
  for (size_t i = 0; i < once.frames.size(); ++i) EXPECT_EQ(loop.frames[i].delay, once.frames[i].delay) << i;
}

TEST(Sharing, TheCastHasTheTitleAskedForAndSourceDateEpochFixesItsTime) {
  const std::string dir = make_temp_dir();
  setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  ASSERT_EQ(demo_with({"--record", dir + "/a.cast", "--title", "Nimbus \"2.0\"\x01"}).status, 0);
  ASSERT_EQ(demo_with({"--record", dir + "/b.cast", "--title", "Nimbus \"2.0\"\x01"}).status, 0);
  ASSERT_EQ(demo_with({"--record", dir + "/plain.cast"}).status, 0);
  unsetenv("SOURCE_DATE_EPOCH");
  EXPECT_EQ(read_file(dir + "/a.cast"), read_file(dir + "/b.cast")) << "the same show, the same bytes";
  EXPECT_EQ(header_of(dir + "/a.cast"),
            "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": 1700000000, "
            "\"title\": \"Nimbus \\\"2.0\\\"\\u0001\", \"env\": {\"TERM\": \"xterm-256color\"}}");
  EXPECT_EQ(header_of(dir + "/plain.cast"),
            "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": 1700000000, "
            "\"env\": {\"TERM\": \"xterm-256color\"}}");
  // The events are those of a cast without a title.
  const std::string a = read_file(dir + "/a.cast"), plain = read_file(dir + "/plain.cast");
  EXPECT_EQ(a.substr(a.find('\n')), plain.substr(plain.find('\n')));
  // A SOURCE_DATE_EPOCH that is no number is the clock's time, as without it.
  setenv("SOURCE_DATE_EPOCH", "yesterday", 1);
  ASSERT_EQ(demo_with({"--record", dir + "/c.cast"}).status, 0);
  unsetenv("SOURCE_DATE_EPOCH");
  const std::string c = header_of(dir + "/c.cast");
  const long long stamp = std::atoll(c.substr(c.find("\"timestamp\": ") + 13).c_str());
  EXPECT_GT(stamp, 1700000000LL) << c;
}
