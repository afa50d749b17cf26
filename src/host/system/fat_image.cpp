// The FAT reader: the boot sector or partition table, the allocation table read once, folders
// and files read cluster by cluster through the table, every step bounded.
#include "host/system/fat_image.h"

#include <algorithm>
#include <cstring>

namespace {
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }

constexpr uint64_t sector0 = 512;

// Where the file system lies and how it is laid out.
struct Layout {
  uint64_t base = 0;  // offset of the volume in the image
  uint32_t bytes_per_sector = 512;
  uint32_t sectors_per_cluster = 1;
  uint32_t reserved = 1;
  uint32_t fats = 2;
  uint32_t root_entries = 0;
  uint32_t fat_sectors = 0;
  uint64_t total_sectors = 0;
  bool fat12 = true;
  uint32_t clusters = 0;  // data clusters, numbered from 2
  uint64_t cluster_bytes() const { return uint64_t(bytes_per_sector) * sectors_per_cluster; }
  uint64_t fat_offset() const { return base + uint64_t(reserved) * bytes_per_sector; }
  uint64_t root_offset() const {
    return fat_offset() + uint64_t(fats) * fat_sectors * bytes_per_sector;
  }
  uint64_t root_bytes() const { return uint64_t(root_entries) * 32; }
  uint64_t data_offset() const {
    const uint64_t root_sectors = (root_bytes() + bytes_per_sector - 1) / bytes_per_sector;
    return root_offset() + root_sectors * bytes_per_sector;
  }
};

bool power_of_two(uint32_t v) { return v && !(v & (v - 1)); }

// The layout of the parameter block in the boot sector BOOT of a volume at BASE; false with WHY.
bool parse_bpb(const uint8_t* boot, uint64_t base, Layout& l, std::string& why) {
  l.base = base;
  l.bytes_per_sector = le16(boot + 11);
  l.sectors_per_cluster = boot[13];
  l.reserved = le16(boot + 14);
  l.fats = boot[16];
  l.root_entries = le16(boot + 17);
  l.total_sectors = le16(boot + 19) ? le16(boot + 19) : le32(boot + 32);
  l.fat_sectors = le16(boot + 22);
  const uint32_t bps = l.bytes_per_sector;
  if (bps != 512 && bps != 1024 && bps != 2048 && bps != 4096) {
    why = "its boot sector gives " + std::to_string(bps) + " bytes a sector";
    return false;
  }
  if (!power_of_two(l.sectors_per_cluster) || l.sectors_per_cluster > 128) {
    why = "its boot sector gives " + std::to_string(l.sectors_per_cluster) + " sectors a cluster";
    return false;
  }
  if (l.reserved == 0 || l.fats == 0 || l.fats > 4) {
    why = "its boot sector gives " + std::to_string(l.reserved) + " reserved sectors and " +
          std::to_string(l.fats) + " allocation tables";
    return false;
  }
  if (l.fat_sectors == 0) {
    why = "it is a FAT32 volume, which is not read (only FAT12 and FAT16)";
    return false;
  }
  if (l.root_entries == 0) {
    why = "its boot sector gives a root folder of no entries";
    return false;
  }
  const uint64_t data_sector = (l.data_offset() - base) / bps;
  if (l.total_sectors <= data_sector) {
    why = "its boot sector gives " + std::to_string(l.total_sectors) +
          " sectors, too few for its tables and root folder";
    return false;
  }
  const uint64_t clusters = (l.total_sectors - data_sector) / l.sectors_per_cluster;
  if (clusters >= 65525) {
    why = "it has " + std::to_string(clusters) + " clusters: a FAT32 volume, which is not read";
    return false;
  }
  if (clusters == 0) {
    why = "its boot sector leaves no room for data";
    return false;
  }
  l.clusters = uint32_t(clusters);
  l.fat12 = clusters < 4085;
  const uint64_t fat_bytes = uint64_t(l.fat_sectors) * bps;
  const uint64_t needed = l.fat12 ? (uint64_t(clusters) + 2) * 3 / 2 : (uint64_t(clusters) + 2) * 2;
  if (fat_bytes < needed) {
    why = "its allocation table (" + std::to_string(fat_bytes) + " bytes) is too small for " +
          std::to_string(clusters) + " clusters";
    return false;
  }
  return true;
}

// Whether the boot sector BOOT holds a parameter block that parse_bpb can use.
bool plausible_bpb(const uint8_t* boot) {
  Layout l;
  std::string why;
  return (boot[0] == 0xEB || boot[0] == 0xE9) && parse_bpb(boot, 0, l, why);
}

// The geometries of DOS 1 floppies, which carry no parameter block: size, media byte, sectors a
// cluster, root entries, sectors of a FAT.
struct OldFloppy {
  uint64_t size;
  uint8_t media;
  uint32_t spc, root, fat;
};
constexpr OldFloppy old_floppies[] = {
    {163840, 0xFE, 1, 64, 1},   // 160 KB, single sided, 8 sectors
    {184320, 0xFC, 1, 64, 2},   // 180 KB, single sided, 9 sectors
    {327680, 0xFF, 2, 112, 1},  // 320 KB, double sided, 8 sectors
    {368640, 0xFD, 2, 112, 2},  // 360 KB, double sided, 9 sectors
};

const OldFloppy* old_floppy(const ByteSource& s) {
  uint8_t fat0[3];
  if (!s.read_at(sector0, fat0)) return nullptr;
  for (const OldFloppy& f : old_floppies)
    if (s.size() == f.size && fat0[0] == f.media && fat0[1] == 0xFF && fat0[2] == 0xFF) return &f;
  return nullptr;
}

bool fat_partition_type(uint8_t type) { return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0E; }

// The offset of the first FAT12/FAT16 partition of the partition table in MBR; 0 when none.
uint64_t fat_partition(const uint8_t* mbr, uint64_t image_size) {
  if (mbr[510] != 0x55 || mbr[511] != 0xAA) return 0;
  for (int i = 0; i < 4; ++i) {
    const uint8_t* e = mbr + 446 + 16 * i;
    if (e[0] != 0 && e[0] != 0x80) return 0;  // not a partition table
    const uint64_t start = uint64_t(le32(e + 8)) * sector0;
    if (fat_partition_type(e[4]) && start > 0 && start + sector0 <= image_size) return start;
  }
  return 0;
}

// One entry of a folder as the reader keeps it.
struct FatEntry {
  DriveEntry entry;
  uint32_t cluster = 0;
};

class FatImage : public Container {
 public:
  FatImage(std::shared_ptr<ByteSource> source, std::string where, Layout layout,
           std::vector<uint8_t> fat)
      : source_(std::move(source)), where_(std::move(where)), l_(layout), fat_(std::move(fat)) {}

  std::string where() const override { return where_; }
  std::string kind() const override {
    return std::string(l_.fat12 ? "FAT12" : "FAT16") + (l_.base ? " disk image" : " image");
  }

  bool list(const std::string& folder, std::vector<DriveEntry>& entries,
            std::string& why) const override {
    std::vector<FatEntry> found;
    const bool ok = read_folder_path(folder, found, why);
    entries.clear();
    for (const FatEntry& e : found) entries.push_back(e.entry);
    return ok;
  }

  std::unique_ptr<DriveFile> open(const std::string& path, std::string& why) const override;

  // The cluster after CLUSTER in its chain: 0 at the end of the chain; -1 when the table holds
  // no valid successor (a free, bad or out-of-range cluster).
  long next_cluster(uint32_t cluster) const {
    uint32_t v;
    if (l_.fat12) {
      const size_t at = size_t(cluster) + cluster / 2;
      if (at + 1 >= fat_.size()) return -1;
      v = le16(&fat_[at]);
      v = (cluster & 1) ? v >> 4 : v & 0xFFF;
      if (v >= 0xFF8) return 0;
    } else {
      const size_t at = size_t(cluster) * 2;
      if (at + 1 >= fat_.size()) return -1;
      v = le16(&fat_[at]);
      if (v >= 0xFFF8) return 0;
    }
    if (v < 2 || v >= l_.clusters + 2) return -1;
    return long(v);
  }

  bool valid_cluster(uint32_t c) const { return c >= 2 && c < l_.clusters + 2; }

  uint64_t cluster_offset(uint32_t c) const { return l_.data_offset() + uint64_t(c - 2) * l_.cluster_bytes(); }

  // Reads INTO from the bytes at OFFSET of the volume; false with WHY past the image's end.
  bool read(uint64_t offset, std::span<uint8_t> into, std::string& why) const {
    if (offset > source_->size() || into.size() > source_->size() - offset) {
      why = "the image ends before the data at byte " + std::to_string(offset);
      return false;
    }
    if (!source_->read_at(offset, into)) {
      why = "reading the image failed at byte " + std::to_string(offset);
      return false;
    }
    return true;
  }

  const Layout& layout() const { return l_; }

 private:
  // Adds the entries of the 32-byte records in BYTES to OUT; false at the end-of-folder mark.
  bool take_records(std::span<const uint8_t> bytes, std::vector<FatEntry>& out) const {
    for (size_t i = 0; i + 32 <= bytes.size(); i += 32) {
      const uint8_t* r = bytes.data() + i;
      if (r[0] == 0) return false;
      if (r[0] == 0xE5) continue;
      const uint8_t attr = r[11];
      if ((attr & 0x0F) == 0x0F || (attr & 0x08)) continue;  // long names, volume labels
      std::string base(reinterpret_cast<const char*>(r), 8), ext(reinterpret_cast<const char*>(r + 8), 3);
      if (base[0] == 0x05) base[0] = char(0xE5);
      while (!base.empty() && base.back() == ' ') base.pop_back();
      while (!ext.empty() && ext.back() == ' ') ext.pop_back();
      if (base == "." || base == "..") continue;
      std::string name = ext.empty() ? base : base + "." + ext;
      if (name.empty()) continue;
      // A name can carry no separator of the paths that name it.
      for (char& c : name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) c = '_';
      FatEntry e;
      e.entry.name = name;
      e.entry.directory = (attr & 0x10) != 0;
      e.entry.size = e.entry.directory ? 0 : le32(r + 28);
      e.cluster = le16(r + 26);
      out.push_back(std::move(e));
    }
    return true;
  }

  // The entries of the folder whose first cluster is CLUSTER (0: the root), in name order.
  bool read_folder(uint32_t cluster, std::vector<FatEntry>& out, std::string& why) const {
    out.clear();
    const uint32_t max_entries = container_limits().folder_entries;
    bool ok = true;
    if (cluster == 0) {
      std::vector<uint8_t> bytes(l_.root_bytes());
      if (!read(l_.root_offset(), bytes, why)) return false;
      take_records(bytes, out);
    } else {
      std::vector<uint8_t> bytes(l_.cluster_bytes());
      std::vector<bool> visited(l_.clusters + 2);
      uint32_t c = cluster;
      for (;;) {
        if (valid_cluster(c) && visited[c]) {
          why = "the chain of a folder loops back to cluster " + std::to_string(c);
          ok = false;
          break;
        }
        if (valid_cluster(c)) visited[c] = true;
        if (!valid_cluster(c)) {
          why = "a folder's chain names cluster " + std::to_string(c) + ", which is not on the disk";
          ok = false;
          break;
        }
        if (!read(cluster_offset(c), bytes, why)) {
          ok = false;
          break;
        }
        if (!take_records(bytes, out)) break;
        if (out.size() > max_entries) {
          why = "a folder holds more than " + std::to_string(max_entries) + " entries";
          ok = false;
          break;
        }
        const long next = next_cluster(c);
        if (next == 0) break;
        if (next < 0) {
          why = "a folder's chain breaks off after cluster " + std::to_string(c);
          ok = false;
          break;
        }
        c = uint32_t(next);
      }
    }
    if (out.size() > max_entries) out.resize(max_entries);
    std::stable_sort(out.begin(), out.end(),
                     [](const FatEntry& a, const FatEntry& b) { return a.entry.name < b.entry.name; });
    return ok;
  }

  // The entries of the folder at PATH.
  bool read_folder_path(const std::string& path, std::vector<FatEntry>& out, std::string& why) const {
    uint32_t cluster = 0;
    size_t at = 0;
    while (at < path.size()) {
      size_t slash = path.find('/', at);
      if (slash == std::string::npos) slash = path.size();
      const std::string part = path.substr(at, slash - at);
      at = slash + 1;
      if (part.empty()) continue;
      std::vector<FatEntry> here;
      if (!read_folder(cluster, here, why)) return false;
      auto it = std::find_if(here.begin(), here.end(), [&](const FatEntry& e) {
        return e.entry.directory && e.entry.name == part;
      });
      if (it == here.end()) {
        why = "no folder " + part;
        return false;
      }
      if (!valid_cluster(it->cluster)) {
        why = "the folder " + part + " starts at cluster " + std::to_string(it->cluster) +
              ", which is not on the disk";
        return false;
      }
      cluster = it->cluster;
    }
    return read_folder(cluster, out, why);
  }

 public:
  // The entry at PATH (a file).
  bool find_file(const std::string& path, FatEntry& entry, std::string& why) const {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::vector<FatEntry> here;
    if (!read_folder_path(folder, here, why)) return false;
    for (const FatEntry& e : here)
      if (!e.entry.directory && e.entry.name == name) {
        entry = e;
        return true;
      }
    why = "no file " + name;
    return false;
  }

 private:
  std::shared_ptr<ByteSource> source_;
  std::string where_;
  Layout l_;
  std::vector<uint8_t> fat_;
};

// A file of the image, read cluster by cluster along its chain.
class FatFile : public DriveFile {
 public:
  FatFile(const FatImage& image, const FatEntry& entry)
      : image_(image), left_(entry.entry.size), cluster_(entry.cluster),
        visited_(image.layout().clusters + 2) {}

  long read(std::span<uint8_t> into) override {
    if (failed_) return -1;
    size_t done = 0;
    const uint64_t cb = image_.layout().cluster_bytes();
    while (done < into.size() && left_ > 0) {
      if (in_cluster_ == cb) {
        const long next = image_.next_cluster(cluster_);
        if (next <= 0) return fail(done);  // the chain ends before the file's size
        cluster_ = uint32_t(next);
        in_cluster_ = 0;
      }
      if (!image_.valid_cluster(cluster_)) return fail(done);
      // A chain visits each cluster once: one that comes back to a cluster has looped.
      if (in_cluster_ == 0) {
        if (visited_[cluster_]) return fail(done);
        visited_[cluster_] = true;
      }
      const uint64_t n = std::min<uint64_t>({into.size() - done, cb - in_cluster_, left_});
      std::string why;
      if (!image_.read(image_.cluster_offset(cluster_) + in_cluster_, into.subspan(done, n), why))
        return fail(done);
      done += n;
      in_cluster_ += n;
      left_ -= n;
    }
    return long(done);
  }

 private:
  // Reading stops for good: what was read now is handed over, the next read fails.
  long fail(size_t done) {
    failed_ = true;
    return done > 0 ? long(done) : -1;
  }

  const FatImage& image_;
  uint64_t left_;
  uint32_t cluster_;
  uint64_t in_cluster_ = 0;
  std::vector<bool> visited_;  // the clusters read so far
  bool failed_ = false;
};

std::unique_ptr<DriveFile> FatImage::open(const std::string& path, std::string& why) const {
  FatEntry e;
  if (!find_file(path, e, why)) return nullptr;
  if (e.entry.size > 0 && !valid_cluster(e.cluster)) {
    why = path + " starts at cluster " + std::to_string(e.cluster) + ", which is not on the disk";
    return nullptr;
  }
  return std::make_unique<FatFile>(*this, e);
}
}  // namespace

bool looks_like_fat_image(const ByteSource& source) {
  uint8_t boot[512];
  if (!source.read_at(0, boot)) return false;
  if (plausible_bpb(boot)) return true;
  if (old_floppy(source)) return true;
  const uint64_t part = fat_partition(boot, source.size());
  uint8_t pboot[512];
  return part && source.read_at(part, pboot) && plausible_bpb(pboot);
}

std::shared_ptr<const Container> open_fat_image(std::shared_ptr<ByteSource> source,
                                                const std::string& where, std::string& why) {
  uint8_t boot[512];
  if (!source->read_at(0, boot)) {
    why = "it is too short for a disk image (" + std::to_string(source->size()) + " bytes)";
    return nullptr;
  }
  Layout l;
  if (const OldFloppy* f = !plausible_bpb(boot) ? old_floppy(*source) : nullptr) {
    l.bytes_per_sector = 512;
    l.sectors_per_cluster = f->spc;
    l.reserved = 1;
    l.fats = 2;
    l.root_entries = f->root;
    l.fat_sectors = f->fat;
    l.total_sectors = f->size / 512;
    l.fat12 = true;
    l.clusters = uint32_t((l.total_sectors - (l.data_offset() / 512)) / f->spc);
  } else if (plausible_bpb(boot)) {
    if (!parse_bpb(boot, 0, l, why)) return nullptr;
  } else if (const uint64_t part = fat_partition(boot, source->size())) {
    uint8_t pboot[512];
    if (!source->read_at(part, pboot)) {
      why = "its FAT partition lies past the end of the image";
      return nullptr;
    }
    if (!parse_bpb(pboot, part, l, why)) {
      why = "its FAT partition is damaged: " + why;
      return nullptr;
    }
  } else {
    why = "it is no FAT12 or FAT16 image (no boot sector, no partition table with a FAT partition)";
    return nullptr;
  }
  // The table and the root folder must be within the image; the data may be cut short (a copy
  // that left out empty sectors at the end), which is found when a file reaches there.
  const uint64_t root_end = l.root_offset() + l.root_bytes();
  if (root_end > source->size()) {
    why = "it is truncated: its allocation table and root folder need " + std::to_string(root_end) +
          " bytes, the image holds " + std::to_string(source->size());
    return nullptr;
  }
  std::vector<uint8_t> fat(size_t(l.fat_sectors) * l.bytes_per_sector);
  if (!source->read_at(l.fat_offset(), fat)) {
    why = "its allocation table cannot be read";
    return nullptr;
  }
  return std::make_shared<FatImage>(std::move(source), where, l, std::move(fat));
}
