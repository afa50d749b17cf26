// The FAT reader on images made with mkfs.fat and mtools: every floppy size, a partitioned hard
// disk, folders, 8.3 names, reading in pieces; and damaged images: each a message, none a hang.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/system/container.h"
#include "host/system/fat_image.h"
#include "support/container_files.h"
#include "support/make_sources.h"
#include "support/run_winshow.h"

namespace {
std::shared_ptr<const Container> open_image(const std::string& path, std::string& why) {
  std::shared_ptr<ByteSource> source = file_byte_source(path, why);
  if (!source) return nullptr;
  return open_fat_image(source, "disk.img", why);
}

// Files are read in pieces smaller than a cluster, and not a divisor of one.
constexpr size_t piece = 1000;

// A folder of a show: a script, a long file over many clusters, a subfolder with a file.
std::string show_folder() {
  const std::string dir = make_show_folder(70000);
  std::filesystem::create_directories(dir + "/SUB/DEEPER");
  write_file(dir + "/SUB/DEEPER/NOTE.TXT", "deep");
  write_file(dir + "/SUB/README", "no extension");
  return dir;
}
}  // namespace

TEST(FatImage, EveryFloppySizeAndAPartitionedDiskReadLikeTheFolder) {
  const std::string from = show_folder(), out = make_temp_dir();
  const std::string big = read_file(from + "/BIG.DAT");
  struct Case {
    int kb;  // 0: the hard disk image
    const char* kind;
  } cases[] = {{160, "FAT12"}, {180, "FAT12"}, {320, "FAT12"}, {360, "FAT12"}, {720, "FAT12"},
               {1200, "FAT12"}, {1440, "FAT12"}, {2880, "FAT12"}, {0, "FAT16"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kb);
    const std::string img = out + "/" + std::to_string(c.kb) + ".img";
    ASSERT_TRUE(c.kb ? make_floppy_image(from, img, c.kb) : make_disk_image(from, img, 24));
    std::string why;
    auto image = open_image(img, why);
    ASSERT_TRUE(image) << why;
    EXPECT_EQ(image->kind().substr(0, 5), c.kind);
    EXPECT_EQ(entry_names(*image, ""), (std::vector<std::string>{"BIG.DAT", "INSTALL.WIN", "SUB/"}));
    EXPECT_EQ(entry_names(*image, "SUB"), (std::vector<std::string>{"DEEPER/", "README"}));
    bool failed;
    EXPECT_EQ(read_whole(*image, "INSTALL.WIN", failed, piece), show_folder_script);
    EXPECT_FALSE(failed);
    EXPECT_EQ(read_whole(*image, "BIG.DAT", failed, piece), big);
    EXPECT_FALSE(failed);
    EXPECT_EQ(read_whole(*image, "SUB/DEEPER/NOTE.TXT", failed, piece), "deep");
    EXPECT_FALSE(failed);
    EXPECT_TRUE(looks_like_fat_image(*file_byte_source(img, why)));
  }
}

TEST(FatImage, ADos1FloppyWithoutAParameterBlockIsReadByItsSize) {
  const std::string from = show_folder(), img = make_temp_dir() + "/old.img";
  std::filesystem::remove(from + "/BIG.DAT");
  ASSERT_EQ(shell("mkfs.fat -C -f 2 -r 64 -s 1 -M 0xFE -g 1/8 " + img + " 160 >/dev/null"), 0);
  ASSERT_EQ(shell("MTOOLS_NO_VFAT=1 mcopy -i " + img + " " + from + "/INSTALL.WIN ::/"), 0);
  for (int i = 3; i < 62; ++i) poke_byte(img, uint64_t(i), 0);  // no parameter block
  std::string why;
  auto image = open_image(img, why);
  ASSERT_TRUE(image) << why;
  bool failed;
  EXPECT_EQ(read_whole(*image, "INSTALL.WIN", failed, piece), show_folder_script);
}

TEST(FatImage, DamagedImagesEndInAMessage) {
  const std::string from = show_folder(), dir = make_temp_dir();
  const std::string good = dir + "/good.img";
  ASSERT_TRUE(make_floppy_image(from, good, 1440));
  // 1.44 MB: 512-byte sectors, 1 reserved, 2 FATs of 9 sectors, 224 root entries.
  const uint64_t fat = 512, root = 512 * 19;
  struct Case {
    const char* name;
    std::function<void(const std::string&)> damage;
    bool opens;              // the image still opens
    const char* failing;     // the path whose reading fails (when it opens), or ""
    const char* message;     // part of the reason (when it does not open)
  } cases[] = {
      {"sectors of 0 bytes", [](const std::string& p) { poke_byte(p, 11, 0); poke_byte(p, 12, 0); }, false, "", "no FAT12"},
      {"truncated before the root folder", [](const std::string& p) { truncate_file(p, 4096); }, false, "", "truncated"},
      {"truncated in the data", [](const std::string& p) { truncate_file(p, 512 * 40); }, true, "BIG.DAT", ""},
      {"too short for a boot sector", [](const std::string& p) { truncate_file(p, 100); }, false, "", "too short"},
      {"a chain that loops", [&](const std::string& p) {
         // BIG.DAT starts at cluster 2 (the first file copied after INSTALL.WIN? find it).
         // Make every entry of the table point at cluster 3, and 3 at 2: any chain loops.
         for (uint64_t i = 0; i < 9 * 512; i += 3) {
           poke_byte(p, fat + i, 0x03); poke_byte(p, fat + i + 1, 0x20); poke_byte(p, fat + i + 2, 0x00);
         }
       }, true, "BIG.DAT", ""},
      {"a chain into free clusters", [&](const std::string& p) {
         for (uint64_t i = 3; i < 9 * 512; ++i) poke_byte(p, fat + i, 0);
       }, true, "BIG.DAT", ""},
      {"a folder's cluster off the disk", [&](const std::string& p) {
         for (uint64_t e = 0; e < 224 * 32; e += 32)
           if (read_file(p).substr(root + e, 3) == "SUB") { poke_byte(p, root + e + 26, 0xFF); poke_byte(p, root + e + 27, 0xFF); }
       }, true, "SUB/README", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string img = dir + "/damaged.img";
    std::filesystem::copy_file(good, img, std::filesystem::copy_options::overwrite_existing);
    c.damage(img);
    std::string why;
    auto image = open_image(img, why);
    ASSERT_EQ(bool(image), c.opens) << why;
    if (!c.opens) {
      EXPECT_NE(why.find(c.message), std::string::npos) << why;
      continue;
    }
    bool failed;
    read_whole(*image, c.failing, failed, piece);
    EXPECT_TRUE(failed);
  }
}

TEST(FatImage, AFolderWhoseChainLoopsEndsInAMessage) {
  const std::string from = show_folder(), img = make_temp_dir() + "/loop.img";
  ASSERT_TRUE(make_floppy_image(from, img, 1440));
  // SUB's cluster chain made to loop on itself: its first cluster points to itself.
  const std::string bytes = read_file(img);
  const uint64_t root = 512 * 19;
  uint32_t cluster = 0;
  for (uint64_t e = 0; e < 224 * 32; e += 32)
    if (bytes.substr(root + e, 3) == "SUB")
      cluster = uint8_t(bytes[root + e + 26]) | uint8_t(bytes[root + e + 27]) << 8;
  ASSERT_GE(cluster, 2u);
  const uint64_t at = 512 + cluster + cluster / 2;
  uint16_t v = uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8;
  v = (cluster & 1) ? uint16_t((v & 0x000F) | cluster << 4) : uint16_t((v & 0xF000) | cluster);
  poke_byte(img, at, uint8_t(v));
  poke_byte(img, at + 1, uint8_t(v >> 8));
  // The cluster holds no end-of-folder mark: its free records become deleted ones, so the
  // reader must follow the chain.
  const uint64_t data = 512 * 33 + uint64_t(cluster - 2) * 512;
  for (uint64_t r = 4 * 32; r < 512; r += 32) poke_byte(img, data + r, 0xE5);
  std::string why;
  auto image = open_image(img, why);
  ASSERT_TRUE(image) << why;
  std::vector<DriveEntry> entries;
  EXPECT_FALSE(image->list("SUB", entries, why));
  EXPECT_NE(why.find("loops"), std::string::npos) << why;
}
