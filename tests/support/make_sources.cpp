// Sources made with Debian's tools, and an LHA writer of the tests' own for stored members.
#include "support/make_sources.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {
// Inside single quotes the shell takes everything literally except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Copies every file and folder of FROM into the image IMAGE (an mtools image spec) with mmd and
// mcopy.
bool copy_with_mtools(const std::string& from, const std::string& image) {
  std::vector<fs::path> entries;
  for (const auto& e : fs::recursive_directory_iterator(from)) entries.push_back(e.path());
  // Sorting puts a folder ahead of what it holds, so mmd has made it before mcopy puts a file in
  // it.
  std::sort(entries.begin(), entries.end());
  for (const fs::path& p : entries) {
    const std::string rel = fs::relative(p, from).string();
    const std::string target = "::/" + rel;
    const std::string cmd = fs::is_directory(p)
                                ? "mmd -i " + quote(image) + " " + quote(target)
                                : "mcopy -o -i " + quote(image) + " " + quote(p.string()) + " " + quote(target);
    // A failure stops the copy at once and leaves the image partly filled.
    if (shell("MTOOLS_NO_VFAT=1 " + cmd) != 0) return false;
  }
  return true;
}

// The CRC-16 of LHA (polynomial A001h).
uint16_t lha_crc(const std::string& data) {
  // Starts from zero and takes each byte lowest bit first; the text 123456789 gives BB3Dh, and an
  // empty file gives 0.
  uint16_t crc = 0;
  for (unsigned char c : data) {
    crc ^= c;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

// Appends the low BYTES bytes of V, lowest first: 2048 in 4 bytes becomes 00 08 00 00.
void le(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xFF);
}

// A level-0 LHA archive of FROM's files, stored (-lh0-), names with '\' as DOS wrote them.
bool write_lzh(const std::string& from, const std::string& out) {
  std::string archive;
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(from))
    if (e.is_regular_file()) files.push_back(e.path());
  // Directory iteration has no fixed order; sorting gives the members the same order each time.
  std::sort(files.begin(), files.end());
  for (const fs::path& p : files) {
    std::ifstream in(p, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string name = fs::relative(p, from).string();
    for (char& c : name)
      if (c == '/') c = '\\';
    std::string h = "-lh0-";
    // Packed size, then original size: equal, because the data is stored as it is.
    le(h, data.size(), 4);
    le(h, data.size(), 4);
    le(h, 0x21A20000, 4);  // a DOS time
    h += char(0x20);       // attribute
    h += char(0);          // header level
    h += char(name.size());
    h += name;
    le(h, lha_crc(data), 2);
    // The size and checksum bytes stand in front of the header and are not counted in either
    // value. For a name of 5 characters the header is 22 + 5 = 27 bytes.
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    archive += char(h.size());
    archive += char(sum & 0xFF);
    archive += h + data;
  }
  // A header size of zero marks the end of the archive.
  archive += char(0);
  std::ofstream(out, std::ios::binary) << archive;
  return true;
}
}  // namespace

// The braces make the redirection cover the whole of a compound command such as "cd X && zip ...".
// A command ended by a signal gives -1, which callers testing for 0 treat as failure.
int shell(const std::string& command) {
  const int status = std::system(("{ " + command + "; } >&2").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool make_floppy_image(const std::string& from, const std::string& out, int size_kb) {
  // With -C mkfs.fat creates the image file itself, so one left from before is removed first;
  // removing a file that isn't there does no harm.
  fs::remove(out);
  if (shell("mkfs.fat -C " + quote(out) + " " + std::to_string(size_kb) + " >/dev/null") != 0) return false;
  return copy_with_mtools(from, out);
}

bool make_disk_image(const std::string& from, const std::string& out, int size_mb) {
  fs::remove(out);
  const uint64_t bytes = uint64_t(size_mb) << 20;
  {
    std::ofstream f(out, std::ios::binary);
    std::string mbr(512, '\0');
    // One partition: FAT16 (type 06h), from sector 2048 to the end, marked active.
    const uint64_t start = 2048, count = bytes / 512 - start;
    mbr[446] = char(0x80);
    mbr[446 + 4] = char(0x06);
    for (int i = 0; i < 4; ++i) {
      // In the 16-byte entry at 446, the first sector is at offset 8 and the sector count at 12,
      // both little-endian.
      mbr[446 + 8 + i] = char((start >> (8 * i)) & 0xFF);
      mbr[446 + 12 + i] = char((count >> (8 * i)) & 0xFF);
    }
    mbr[510] = char(0x55);
    mbr[511] = char(0xAA);
    f << mbr;
  }
  // The stream is closed by the end of the block above, so the boot sector is on disk before the
  // file is extended to full size with zeros.
  fs::resize_file(out, bytes);
  // Sector 2048 times 512 bytes is the 1 MiB that "@@1M" gives mtools below; the partition entry,
  // this offset and that suffix must change together.
  if (shell("mkfs.fat -F 16 --offset 2048 -h 2048 " + quote(out) + " >/dev/null") != 0) return false;
  return copy_with_mtools(from, out + "@@1M");
}

std::vector<std::string> archive_kinds() {
  return {"zip", "tar", "tar.gz", "tar.bz2", "tar.xz", "tar.zst", "7z", "iso", "cab", "lzh"};
}

bool make_archive(const std::string& from, const std::string& out, const std::string& kind) {
  fs::remove(out);
  // The kinds that use this prefix run inside FROM, so that member names are relative to it. OUT
  // must then be an absolute path, or it would be resolved against FROM.
  const std::string q = quote(out), in = "cd " + quote(from) + " && ";
  if (kind == "zip") return shell(in + "zip -q -r -X " + q + " .") == 0;
  if (kind == "tar") return shell("tar -C " + quote(from) + " -cf " + q + " .") == 0;
  if (kind == "tar.gz") return shell("tar -C " + quote(from) + " -czf " + q + " .") == 0;
  if (kind == "tar.bz2") return shell("tar -C " + quote(from) + " -cjf " + q + " .") == 0;
  if (kind == "tar.xz") return shell("tar -C " + quote(from) + " -cJf " + q + " .") == 0;
  if (kind == "tar.zst") return shell("tar -C " + quote(from) + " --zstd -cf " + q + " .") == 0;
  if (kind == "7z") return shell(in + "7z a -bd -y " + q + " . >/dev/null") == 0;
  if (kind == "iso")
    return shell("xorriso -as mkisofs -quiet -o " + q + " " + quote(from) + " 2>/dev/null") == 0;
  if (kind == "cab") {
    std::string files;
    std::vector<fs::path> all;
    for (const auto& e : fs::recursive_directory_iterator(from))
      if (e.is_regular_file()) all.push_back(fs::relative(e.path(), from));
    std::sort(all.begin(), all.end());
    // Only files are named, by their relative paths; each brings its own leading space, which
    // separates the first from the archive's name.
    for (const fs::path& p : all) files += " " + quote(p.string());
    return shell(in + "gcab -c " + q + files) == 0;
  }
  if (kind == "lzh") return write_lzh(from, out);
  // An unknown kind fails, but OUT has already been removed by then.
  return false;
}

// Changes the file in place. Opening for both reading and writing keeps the other bytes, where
// writing alone would empty the file; the file must already exist.
void poke_byte(const std::string& path, uint64_t offset, uint8_t value) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(std::streamoff(offset));
  f.put(char(value));
}

// A SIZE beyond the present length extends the file with zeros instead.
void truncate_file(const std::string& path, uint64_t size) { fs::resize_file(path, size); }
