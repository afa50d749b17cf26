// Fuzz target: the readers of disk images and archives on any bytes.
//
// The input is taken as a FAT image and, separately, as an archive (whatever libarchive makes of
// it), and whatever opens is explored as the player and the gallery would: every folder listed,
// every file read in pieces (up to 1 MiB each), the images and archives inside opened in turn,
// and the walk for shows run over it. Any crash, leak, undefined behaviour or hang (libFuzzer's
// -timeout) is a finding. The limits are lowered so that one input stays fast.
#include <cstdint>
#include <string>
#include <vector>

#include "host/system/archive_reader.h"
#include "host/system/container.h"
#include "host/system/fat_image.h"
#include "host/system/source.h"

namespace {
int budget = 0;  // entries still to be explored for this input

void explore(const std::shared_ptr<const Container>& c, const std::string& folder, int depth) {
  std::vector<DriveEntry> entries;
  std::string why;
  c->list(folder, entries, why);
  for (const DriveEntry& e : entries) {
    if (--budget < 0) return;
    const std::string path = join_container_path(folder, e.name);
    if (e.directory) {
      if (depth < 8) explore(c, path, depth + 1);
      continue;
    }
    if (std::unique_ptr<DriveFile> f = c->open(path, why)) {
      std::vector<uint8_t> piece(4096);
      for (size_t total = 0; total < (1u << 20);) {
        const long n = f->read(piece);
        if (n <= 0) break;
        total += size_t(n);
      }
    }
    if (container_name(e.name))
      if (auto inner = open_nested_container(*c, path, 0, why)) explore(inner, "", depth + 1);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ContainerLimits& limits = container_limits();
  limits.unpacked_listing = 64 << 20;
  limits.nested_bytes = 4 << 20;
  limits.nesting = 2;
  limits.archive_entries = 2000;
  limits.folder_entries = 2000;
  std::shared_ptr<ByteSource> source = memory_byte_source(std::vector<uint8_t>(data, data + size));
  std::string why;
  sniff_container(*source);
  for (auto c : {open_fat_image(source, "fuzz.img", why), open_archive(source, "fuzz.zip", why)}) {
    if (!c) continue;
    budget = 500;
    explore(c, "", 0);
    SourcePlace place;
    place.container = c;
    walk_shows(place, "", [](const FoundShow&) { return true; }, [](const SourceTrouble&) {},
               WalkLimits{6, 500, true});
  }
  return 0;
}
