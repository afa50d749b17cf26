// The archive reader: libarchive over a ByteSource, the directory read once, members read by
// skipping to them in a fresh reading of the archive.
//
// The release program links libarchive statically, with zstd, lz4, bzip2, xz, zlib and nettle,
// in its cold part: a show played from a folder loads none of it. The xar format is not read:
// its reader needs libxml2, and that ICU and the maths library, which would cost every start
// some 600 KB of memory.
#include "host/system/archive_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace {
constexpr size_t name_max = 1024;

// libarchive's reading of a ByteSource: its own position, reads in blocks, seeks and skips.
struct SourceReader {
  std::shared_ptr<ByteSource> source;
  uint64_t at = 0;
  std::vector<uint8_t> block = std::vector<uint8_t>(65536);
};

la_ssize_t read_cb(struct archive*, void* data, const void** buffer) {
  auto* r = static_cast<SourceReader*>(data);
  const uint64_t size = r->source->size();
  if (r->at >= size) return 0;
  const size_t n = size_t(std::min<uint64_t>(r->block.size(), size - r->at));
  if (!r->source->read_at(r->at, std::span<uint8_t>(r->block.data(), n))) return -1;
  r->at += n;
  *buffer = r->block.data();
  return la_ssize_t(n);
}

la_int64_t seek_cb(struct archive*, void* data, la_int64_t offset, int whence) {
  auto* r = static_cast<SourceReader*>(data);
  const int64_t size = int64_t(r->source->size());
  int64_t to = offset;
  if (whence == SEEK_CUR) to = int64_t(r->at) + offset;
  else if (whence == SEEK_END) to = size + offset;
  if (to < 0) return ARCHIVE_FATAL;
  r->at = uint64_t(std::min(to, size));
  return la_int64_t(r->at);
}

la_int64_t skip_cb(struct archive*, void* data, la_int64_t request) {
  auto* r = static_cast<SourceReader*>(data);
  const uint64_t size = r->source->size();
  if (request <= 0 || r->at >= size) return 0;
  const uint64_t n = std::min<uint64_t>(uint64_t(request), size - r->at);
  r->at += n;
  return la_int64_t(n);
}

// A libarchive reader of the formats read here, opened on SOURCE; null with WHY.
struct ArchiveHandle {
  struct archive* a = nullptr;
  std::unique_ptr<SourceReader> reader;
  ~ArchiveHandle() {
    if (a) archive_read_free(a);
  }
};

std::string archive_why(struct archive* a, const char* fallback) {
  const char* e = archive_error_string(a);
  return e && *e ? std::string(e) : std::string(fallback);
}

std::unique_ptr<ArchiveHandle> open_handle(std::shared_ptr<ByteSource> source, std::string& why) {
  auto h = std::make_unique<ArchiveHandle>();
  h->a = archive_read_new();
  if (!h->a) {
    why = "out of memory";
    return nullptr;
  }
  archive_read_support_filter_all(h->a);
  archive_read_support_format_7zip(h->a);
  archive_read_support_format_cab(h->a);
  archive_read_support_format_cpio(h->a);
  archive_read_support_format_iso9660(h->a);
  archive_read_support_format_lha(h->a);
  archive_read_support_format_rar(h->a);
  archive_read_support_format_rar5(h->a);
  archive_read_support_format_tar(h->a);
  archive_read_support_format_zip(h->a);
  h->reader = std::make_unique<SourceReader>();
  h->reader->source = std::move(source);
  archive_read_set_callback_data(h->a, h->reader.get());
  archive_read_set_read_callback(h->a, read_cb);
  archive_read_set_seek_callback(h->a, seek_cb);
  archive_read_set_skip_callback(h->a, skip_cb);
  if (archive_read_open1(h->a) != ARCHIVE_OK) {
    why = archive_why(h->a, "libarchive does not recognise it");
    return nullptr;
  }
  return h;
}

// A path of the archive made harmless: '\' and '/' separate parts; empty, "." and ".." parts are
// dropped; control bytes become '_'.
std::string harmless_path(const char* raw) {
  std::string out, part;
  auto flush = [&] {
    if (!part.empty() && part != "." && part != "..") out += (out.empty() ? "" : "/") + part;
    part.clear();
  };
  for (const char* p = raw; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '/' || c == '\\') flush();
    else part += (c < 0x20 || c == 0x7F || c == ':') ? '_' : char(c);
  }
  flush();
  return out;
}

struct Member {
  std::string path;
  uint64_t size = 0;
  bool directory = false;
  bool encrypted = false;
  size_t ordinal = 0;  // its place among the archive's headers
};

class Archive : public Container {
 public:
  Archive(std::shared_ptr<ByteSource> source, std::string where, std::string kind)
      : source_(std::move(source)), where_(std::move(where)), kind_(std::move(kind)) {}

  std::string where() const override { return where_; }
  std::string kind() const override { return kind_; }

  bool list(const std::string& folder, std::vector<DriveEntry>& entries,
            std::string& why) const override {
    entries.clear();
    auto it = folders_.find(folder);
    if (it == folders_.end()) {
      why = "no folder " + folder;
      return false;
    }
    for (const auto& [name, index] : it->second) {
      const Member& m = members_[index];
      entries.push_back(DriveEntry{name, m.directory ? 0 : m.size, m.directory});
    }
    return true;
  }

  std::unique_ptr<DriveFile> open(const std::string& path, std::string& why) const override;

  // Reads the directory; false with WHY.
  bool read_directory(std::string& why);

 private:
  // The member for PATH, added with its folders when it is new; its index.
  size_t add(const std::string& path, bool directory);

  std::shared_ptr<ByteSource> source_;
  std::string where_, kind_;
  std::vector<Member> members_;
  std::map<std::string, size_t> by_path_;
  std::map<std::string, std::map<std::string, size_t>> folders_;  // folder -> name -> member
};

size_t Archive::add(const std::string& path, bool directory) {
  if (auto it = by_path_.find(path); it != by_path_.end()) return it->second;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
  if (!folder.empty()) members_[add(folder, true)].directory = true;
  Member m;
  m.path = path;
  m.directory = directory;
  m.ordinal = size_t(-1);
  members_.push_back(m);
  const size_t index = members_.size() - 1;
  by_path_[path] = index;
  folders_[folder][slash == std::string::npos ? path : path.substr(slash + 1)] = index;
  if (directory) folders_[path];
  return index;
}

bool Archive::read_directory(std::string& why) {
  std::unique_ptr<ArchiveHandle> h = open_handle(source_, why);
  if (!h) {
    why = "it is damaged or truncated: " + why;
    return false;
  }
  folders_[""];
  const ContainerLimits& limits = container_limits();
  archive_entry* e;
  for (size_t ordinal = 0;; ++ordinal) {
    const int r = archive_read_next_header(h->a, &e);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) {
      why = "it is damaged or truncated: " + archive_why(h->a, "a header cannot be read");
      return false;
    }
    if (ordinal == 0) kind_ = archive_format_name(h->a) ? archive_format_name(h->a) : "archive";
    if (ordinal >= limits.archive_entries) {
      why = "it holds more than " + std::to_string(limits.archive_entries) + " entries";
      return false;
    }
    if (archive_filter_bytes(h->a, 0) > int64_t(limits.unpacked_listing)) {
      why = "more than " + std::to_string(limits.unpacked_listing >> 20) +
            " MiB were unpacked to read its directory (an archive bomb?)";
      return false;
    }
    const char* raw = archive_entry_pathname(e);
    if (!raw) continue;
    if (std::char_traits<char>::length(raw) > name_max) {
      why = "it holds a name of more than " + std::to_string(name_max) + " bytes";
      return false;
    }
    const std::string path = harmless_path(raw);
    const mode_t type = archive_entry_filetype(e);
    if (!path.empty() && (type == AE_IFDIR || type == AE_IFREG) && !archive_entry_hardlink(e)) {
      const bool dir = type == AE_IFDIR;
      if (!by_path_.count(path) || members_[by_path_[path]].ordinal == size_t(-1)) {
        Member& m = members_[add(path, dir)];
        m.directory = dir;
        m.ordinal = ordinal;
        m.size = archive_entry_size_is_set(e) && archive_entry_size(e) > 0 ? uint64_t(archive_entry_size(e)) : 0;
        m.encrypted = archive_entry_is_encrypted(e);
      }
    }
    // The data is not read now; skipping it may unpack it, which the limit above bounds.
    if (archive_read_data_skip(h->a) < ARCHIVE_WARN) {
      why = "it is damaged or truncated: " + archive_why(h->a, "an entry cannot be skipped");
      return false;
    }
  }
  return true;
}

// A member, unpacked as it is read.
class ArchiveFile : public DriveFile {
 public:
  explicit ArchiveFile(std::unique_ptr<ArchiveHandle> h) : h_(std::move(h)) {}
  long read(std::span<uint8_t> into) override {
    if (done_) return failed_ ? -1 : 0;
    const la_ssize_t n = archive_read_data(h_->a, into.data(), into.size());
    if (n < 0) {
      done_ = failed_ = true;
      return -1;
    }
    if (n == 0) done_ = true;
    return long(n);
  }

 private:
  std::unique_ptr<ArchiveHandle> h_;
  bool done_ = false, failed_ = false;
};

std::unique_ptr<DriveFile> Archive::open(const std::string& path, std::string& why) const {
  auto it = by_path_.find(path);
  if (it == by_path_.end() || members_[it->second].directory ||
      members_[it->second].ordinal == size_t(-1)) {
    why = "no file " + path;
    return nullptr;
  }
  const Member& m = members_[it->second];
  if (m.encrypted) {
    why = path + " is encrypted";
    return nullptr;
  }
  std::unique_ptr<ArchiveHandle> h = open_handle(source_, why);
  if (!h) return nullptr;
  archive_entry* e;
  for (size_t ordinal = 0;; ++ordinal) {
    const int r = archive_read_next_header(h->a, &e);
    if (r == ARCHIVE_EOF || r < ARCHIVE_WARN) {
      why = "the archive cannot be read again up to " + path + ": " + archive_why(h->a, "it ended");
      return nullptr;
    }
    if (ordinal == m.ordinal) break;
    if (archive_read_data_skip(h->a) < ARCHIVE_WARN) {
      why = "the archive cannot be read again up to " + path;
      return nullptr;
    }
  }
  return std::make_unique<ArchiveFile>(std::move(h));
}
}  // namespace

namespace {
// Whether SOURCE begins with the mark of a format or compression read here, so that one damaged
// too early for libarchive to recognise it is still told as a damaged archive.
bool archive_mark(const ByteSource& source) {
  uint8_t head[8] = {};
  const size_t n = size_t(std::min<uint64_t>(sizeof head, source.size()));
  if (!source.read_at(0, std::span<uint8_t>(head, n))) return false;
  auto starts = [&](const char* mark, size_t len, size_t at = 0) {
    return at + len <= n && std::memcmp(head + at, mark, len) == 0;
  };
  if (starts("\x1F\x8B", 2) || starts("BZh", 3) || starts("\xFD" "7zXZ\0", 6) ||
      starts("\x28\xB5\x2F\xFD", 4) || starts("PK\x03\x04", 4) || starts("PK\x05\x06", 4) ||
      starts("7z\xBC\xAF\x27\x1C", 6) || starts("MSCF", 4) || starts("Rar!", 4) || starts("-lh", 3, 2))
    return true;
  uint8_t mark[5];
  if (source.read_at(257, std::span<uint8_t>(mark, 5)) && std::memcmp(mark, "ustar", 5) == 0) return true;
  return source.read_at(0x8001, std::span<uint8_t>(mark, 5)) && std::memcmp(mark, "CD001", 5) == 0;
}
}  // namespace

bool looks_like_archive(std::shared_ptr<ByteSource> source) {
  if (archive_mark(*source)) return true;
  std::string why;
  std::unique_ptr<ArchiveHandle> h = open_handle(std::move(source), why);
  if (!h) return false;
  archive_entry* e;
  // A format is settled by its first header; a compressed stream counts too (its damage is told
  // when it is opened), plain bytes of no known format do not.
  return archive_read_next_header(h->a, &e) >= ARCHIVE_WARN || archive_format(h->a) != 0 ||
         archive_filter_count(h->a) > 1;
}

std::shared_ptr<const Container> open_archive(std::shared_ptr<ByteSource> source,
                                              const std::string& where, std::string& why) {
  auto archive = std::make_shared<Archive>(std::move(source), where, "archive");
  if (!archive->read_directory(why)) return nullptr;
  return archive;
}
