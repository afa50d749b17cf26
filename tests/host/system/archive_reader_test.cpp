// The archive reader on archives made with Debian's tools: every kind lists and reads as the
// folder it was made from; hostile names stay harmless; damaged archives and bombs end in a
// message; a container inside a container opens to the stated depth.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/system/archive_reader.h"
#include "host/system/container.h"
#include "support/container_files.h"
#include "support/make_sources.h"
#include "support/run_winshow.h"

namespace {
// Members are read in pieces of an odd size, which no block of an archive's format divides.
constexpr size_t piece = 777;

std::shared_ptr<const Container> open_file(const std::string& path, std::string& why) {
  std::shared_ptr<ByteSource> s = file_byte_source(path, why);
  return s ? open_container(s, std::filesystem::path(path).filename(), 0, why) : nullptr;
}

// A folder of a show: the script, a long file, a subfolder with a file.
std::string show_folder() {
  const std::string dir = make_show_folder(300000);
  std::filesystem::create_directories(dir + "/SUB");
  write_file(dir + "/SUB/NOTE.TXT", "inside");
  return dir;
}

// Restores the limits at the end of a test that lowers them.
struct LimitsGuard {
  ContainerLimits saved = container_limits();
  ~LimitsGuard() { container_limits() = saved; }
};
}  // namespace

TEST(ArchiveReader, EveryKindReadsAsTheFolderItWasMadeFrom) {
  const std::string from = show_folder(), out = make_temp_dir();
  const std::string big = read_file(from + "/BIG.DAT");
  for (const std::string& kind : archive_kinds()) {
    SCOPED_TRACE(kind);
    const std::string path = out + "/set." + kind;
    ASSERT_TRUE(make_archive(from, path, kind));
    std::string why;
    auto archive = open_file(path, why);
    ASSERT_TRUE(archive) << why;
    // ISO 9660 without extensions keeps upper-case 8.3 names, as the folder has.
    EXPECT_EQ(entry_names(*archive, ""), (std::vector<std::string>{"BIG.DAT", "INSTALL.WIN", "SUB/"}));
    EXPECT_EQ(entry_names(*archive, "SUB"), (std::vector<std::string>{"NOTE.TXT"}));
    bool failed;
    EXPECT_EQ(read_whole(*archive, "INSTALL.WIN", failed, piece), show_folder_script);
    EXPECT_FALSE(failed);
    EXPECT_EQ(read_whole(*archive, "BIG.DAT", failed, piece), big);
    EXPECT_FALSE(failed);
    EXPECT_EQ(read_whole(*archive, "SUB/NOTE.TXT", failed, piece), "inside");
    EXPECT_EQ(sniff_container(*file_byte_source(path, why)), ContainerKind::archive);
  }
}

TEST(ArchiveReader, NamesThatClimbOrStartAtTheRootStayInsideTheArchive) {
  const std::string dir = make_temp_dir();
  // tar keeps such names when told to (-P); they name nothing outside the archive here.
  write_file(dir + "/a.win", "one");
  ASSERT_EQ(shell("cd " + dir + " && tar -cPf evil.tar --transform='s|a.win|../../up/INSTALL.WIN|' a.win"
                  " && tar -rPf evil.tar --transform='s|a.win|/abs/SHOW.WIN|' a.win"), 0);
  std::string why;
  auto archive = open_file(dir + "/evil.tar", why);
  ASSERT_TRUE(archive) << why;
  EXPECT_EQ(entry_names(*archive, ""), (std::vector<std::string>{"abs/", "up/"}));
  bool failed;
  EXPECT_EQ(read_whole(*archive, "up/INSTALL.WIN", failed, piece), "one");
  EXPECT_EQ(read_whole(*archive, "abs/SHOW.WIN", failed, piece), "one");
  EXPECT_FALSE(std::filesystem::exists(dir + "/../up"));
}

TEST(ArchiveReader, DamagedArchivesBombsAndFormatsNotReadEndInAMessage) {
  const std::string from = show_folder(), dir = make_temp_dir();
  LimitsGuard guard;
  container_limits().unpacked_listing = 4 << 20;
  // A bomb: 64 MiB of zeros that pack into a few kilobytes, before the show.
  const std::string bomb_dir = make_temp_dir();
  ASSERT_EQ(shell("head -c 64M /dev/zero > " + bomb_dir + "/ZEROS && cp " + from + "/INSTALL.WIN " + bomb_dir), 0);
  ASSERT_TRUE(make_archive(bomb_dir, dir + "/bomb.tar.gz", "tar.gz"));
  ASSERT_TRUE(make_archive(from, dir + "/set.tar.gz", "tar.gz"));
  ASSERT_TRUE(make_archive(from, dir + "/set.zip", "zip"));
  const uint64_t gz = std::filesystem::file_size(dir + "/set.tar.gz");
  std::filesystem::copy_file(dir + "/set.tar.gz", dir + "/cut.tar.gz");
  truncate_file(dir + "/cut.tar.gz", gz / 2);
  std::filesystem::copy_file(dir + "/set.zip", dir + "/cut.zip");
  truncate_file(dir + "/cut.zip", std::filesystem::file_size(dir + "/set.zip") / 2);
  write_file(dir + "/text.txt", "just some text\n");
  // xar, which libarchive reads only with libxml2, is not among the formats read here.
  ASSERT_EQ(shell("bsdtar -cf " + dir + "/set.xar --format xar -C " + from + " ."), 0);
  struct Case {
    const char* file;
    const char* message;
  } cases[] = {
      {"bomb.tar.gz", "archive bomb"},
      {"cut.tar.gz", "damaged or truncated"},
      {"cut.zip", ""},
      {"text.txt", "neither"},
      {"set.xar", "neither"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string why;
    auto archive = open_file(dir + "/" + c.file, why);
    if (archive) {
      // A zip cut short lists from the local headers it still has; the member cut must not read.
      bool failed;
      read_whole(*archive, "BIG.DAT", failed, piece);
      EXPECT_TRUE(failed);
      continue;
    }
    EXPECT_NE(why.find(c.message), std::string::npos) << why;
  }
}

TEST(ArchiveReader, AContainerInsideAContainerOpensToTheStatedDepth) {
  const std::string from = show_folder(), dir = make_temp_dir();
  const std::string inner = make_temp_dir(), outer = make_temp_dir();
  ASSERT_TRUE(make_floppy_image(from, inner + "/DISK1.IMG", 1440));
  ASSERT_TRUE(make_archive(inner, outer + "/disks.zip", "zip"));
  ASSERT_TRUE(make_archive(outer, dir + "/all.tar", "tar"));
  std::string why;
  auto all = open_file(dir + "/all.tar", why);
  ASSERT_TRUE(all) << why;
  auto zip = open_nested_container(*all, "disks.zip", 0, why);
  ASSERT_TRUE(zip) << why;
  auto disk = open_nested_container(*zip, "DISK1.IMG", 1, why);
  ASSERT_TRUE(disk) << why;
  // Named as SOURCE:PATH picks it: one ':', then the path inside.
  EXPECT_EQ(zip->where(), "all.tar:disks.zip");
  EXPECT_EQ(disk->where(), "all.tar:disks.zip/DISK1.IMG");
  bool failed;
  EXPECT_EQ(read_whole(*disk, "INSTALL.WIN", failed, piece), show_folder_script);
  LimitsGuard guard;
  container_limits().nesting = 2;
  EXPECT_FALSE(open_nested_container(*zip, "DISK1.IMG", 1, why));
  EXPECT_NE(why.find("levels"), std::string::npos) << why;
  container_limits().nesting = 3;
  container_limits().nested_bytes = 1 << 20;
  EXPECT_FALSE(open_nested_container(*zip, "DISK1.IMG", 1, why));
  EXPECT_NE(why.find("more than 1 MiB"), std::string::npos) << why;
}
