// Reading containers back in the tests of the readers.
#include "support/container_files.h"

#include <gtest/gtest.h>

#include "support/run_winshow.h"

// The hex escape ends at the comma, so B1h is a single byte in the script.
const char* const show_folder_script = "B \xB1,1,7\r\nP 3\r\n";

std::vector<std::string> entry_names(const Container& c, const std::string& folder) {
  std::vector<DriveEntry> entries;
  std::string why;
  EXPECT_TRUE(c.list(folder, entries, why)) << why;
  std::vector<std::string> out;
  for (const DriveEntry& e : entries) out.push_back(e.name + (e.directory ? "/" : ""));
  return out;
}

// When the open fails, the returned text is the reason and not file contents, so check FAILED
// before using it.
std::string read_whole(const Container& c, const std::string& path, bool& failed, size_t piece) {
  std::string why, out;
  failed = false;
  std::unique_ptr<DriveFile> f = c.open(path, why);
  if (!f) {
    failed = true;
    return why;
  }
  std::vector<uint8_t> bytes(piece);
  for (;;) {
    // Negative means a failed read, zero the end of the file; a short piece simply leads to
    // another read.
    const long n = f->read(bytes);
    if (n < 0) {
      failed = true;
      break;
    }
    if (n == 0) break;
    out.append(reinterpret_cast<const char*>(bytes.data()), size_t(n));
  }
  return out;
}

std::string make_show_folder(size_t big_bytes) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/INSTALL.WIN", show_folder_script);
  std::string big;
  // The text is the same on each run (0,7919,5831,...) and can exceed BIG_BYTES by up to 5 bytes,
  // as whole numbers are added.
  for (int i = 0; big.size() < big_bytes; ++i) big += std::to_string(i * 7919 % 10007) + ",";
  write_file(dir + "/BIG.DAT", big);
  return dir;
}
