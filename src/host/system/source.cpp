// Resolving SOURCE:PATH to a place, and walking a source for its shows.
#include "host/system/source.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace {
// Only a file counts: a folder named install.win is entered like other folders. The case of the
// name is ignored.
bool is_script(const DriveEntry& e) {
  return !e.directory && strcasecmp(e.name.c_str(), "install.win") == 0;
}

// The entries of the folder DIR of this machine, in name order; symbolic links count as what
// they point to, except that FOLLOW_DIRS false lists a link to a folder as nothing (so a walk
// cannot loop through links).
bool list_host_dir(const std::string& dir, std::vector<DriveEntry>& out, std::string& why,
                   bool follow_dirs) {
  out.clear();
  DIR* d = opendir(dir.c_str());
  if (!d) {
    why = std::strerror(errno);
    return false;
  }
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat st, lst;
    // stat follows links, so a link whose target is gone fails here and is left out without
    // failing the whole listing.
    if (stat(path.c_str(), &st) != 0) continue;
    // A second look with lstat is needed because st describes the target and never shows that the
    // entry itself is a link.
    const bool link = lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
    if (S_ISDIR(st.st_mode)) {
      if (link && !follow_dirs) continue;
      out.push_back(DriveEntry{name, 0, true});
    } else if (S_ISREG(st.st_mode)) {
      out.push_back(DriveEntry{name, uint64_t(st.st_size), false});
    }
  }
  closedir(d);
  // readdir promises no order. Sorting compares bytes, so where names differ only by case,
  // INSTALL.WIN comes before install.win and is the one find_if picks.
  std::sort(out.begin(), out.end(), [](const DriveEntry& a, const DriveEntry& b) { return a.name < b.name; });
  return true;
}

// The place inside PLACE named by its entry E, a folder; or, for a file, the container it holds
// (null container and WHY when it holds none).
SourcePlace enter_folder(const SourcePlace& place, const DriveEntry& e) {
  SourcePlace next = place;
  // Only one of the two paths grows; the copy keeps the container and its depth unchanged.
  if (place.in_container()) next.folder = join_container_path(place.folder, e.name);
  else next.host_dir = place.host_dir + "/" + e.name;
  return next;
}

// Opens the file E of PLACE as a container and sets NEXT to its top folder. An archive on this
// machine gets depth 0, an image inside that archive depth 1. False leaves NEXT without a
// container.
bool enter_container(const SourcePlace& place, const DriveEntry& e, SourcePlace& next,
                     std::string& why) {
  // NEXT is cleared before PLACE is read, so callers must pass two different objects.
  next = SourcePlace{};
  if (place.in_container()) {
    next.container = open_nested_container(*place.container, join_container_path(place.folder, e.name),
                                           place.depth, why);
    next.depth = place.depth + 1;
  } else {
    const std::string path = place.host_dir + "/" + e.name;
    std::shared_ptr<ByteSource> bytes = file_byte_source(path, why);
    if (bytes) next.container = open_container(bytes, path, 0, why);
  }
  return next.container != nullptr;
}

// R, or R made unreadable when the place is in a container and its script cannot be read: a
// damaged image or archive is told before the show, with a status of its own, rather than as a
// show cut short. The first script_check_bytes are read (a script needs no more).
constexpr uint64_t script_check_bytes = uint64_t(8) << 20;

ResolvedSource script_readable(ResolvedSource r) {
  if (!r.place.in_container()) return r;
  std::vector<DriveEntry> entries;
  std::string why;
  r.place.list(entries, why);
  auto script = std::find_if(entries.begin(), entries.end(), is_script);
  // No script is no error here: the result goes back with its status unchanged.
  if (script == entries.end()) return r;
  const std::string path = join_container_path(r.place.folder, script->name);
  std::unique_ptr<DriveFile> file = r.place.container->open(path, why);
  bool failed = !file;
  if (file) {
    std::vector<uint8_t> piece(drive_piece_bytes);
    // The limit is tested before each read, so the last piece may run past 8388608 bytes. Zero
    // ends the file, a negative count is a failure, and damage further on is not noticed here.
    for (uint64_t total = 0; total < script_check_bytes;) {
      const long n = file->read(piece);
      if (n < 0) failed = true;
      if (n <= 0) break;
      total += uint64_t(n);
    }
    // read gives only a number, so a general reason is supplied; when open fails instead, its own
    // WHY is kept.
    if (failed) why = "its data is damaged (a broken cluster chain, a truncated or corrupt member)";
  }
  if (failed) {
    r.status = SourceStatus::unreadable;
    r.why = "cannot read " + r.place.where_of(script->name) + ": " + why;
  }
  return r;
}

// An empty prefix adds no slash: "" and DISK1 give DISK1, then SUB gives DISK1/SUB, the form PATH
// takes after the colon.
std::string join_path(const std::string& prefix, const std::string& name) {
  return prefix.empty() ? name : prefix + "/" + name;
}

// State of one walk, shared by all levels of the recursion. The callbacks and limits are
// references, so they must outlive the walk.
struct Walker {
  const std::function<bool(const FoundShow&)>& show;
  const std::function<void(const SourceTrouble&)>& trouble;
  const WalkLimits& limits;
  uint64_t seen = 0;
  bool stopped = false;

  void walk(const SourcePlace& place, const std::string& prefix, int depth) {
    if (stopped) return;
    std::vector<DriveEntry> entries;
    std::string why;
    // The host listing is called directly, not through SourcePlace::list, because that one follows
    // links to folders.
    bool ok = place.in_container() ? place.container->list(place.folder, entries, why)
                                   : list_host_dir(place.host_dir, entries, why, false);
    // A failed listing is reported but does not end the walk; whatever ENTRIES then holds is still
    // gone through.
    if (!ok) trouble(SourceTrouble{prefix, why});
    seen += entries.size();
    // Files count as well as folders, and a folder is counted whole before it is searched. With a
    // limit of 10000, going from 9990 to 10005 stops the walk without looking for a script in that
    // folder.
    if (seen > limits.entries) {
      trouble(SourceTrouble{prefix, "the walk stopped after " + std::to_string(limits.entries) + " entries"});
      stopped = true;
      return;
    }
    auto script = std::find_if(entries.begin(), entries.end(), is_script);
    // A folder's own show is reported before those below it, and finding it does not keep the walk
    // out of its subfolders.
    if (script != entries.end() && !show(FoundShow{prefix, place, script->name})) {
      stopped = true;
      return;
    }
    for (const DriveEntry& e : entries) {
      // A deeper call may have set this; without the test the remaining siblings would still be
      // opened or reported.
      if (stopped) return;
      if (e.directory) {
        // The starting place is depth 0, so a limit of 3 lists folders down to depth 3 and reports
        // those at 4. Entering a container also uses up a level for the folders inside it.
        if (depth + 1 > limits.folder_depth) {
          trouble(SourceTrouble{join_path(prefix, e.name), "folders nested deeper than " +
                                                               std::to_string(limits.folder_depth) + " are not walked"});
          continue;
        }
        walk(enter_folder(place, e), join_path(prefix, e.name), depth + 1);
      } else if (limits.containers && container_name(e.name)) {
        SourcePlace inner;
        if (!enter_container(place, e, inner, why)) {
          trouble(SourceTrouble{join_path(prefix, e.name), why});
          continue;
        }
        walk(inner, join_path(prefix, e.name), depth + 1);
      }
    }
  }
};
}  // namespace

std::string SourcePlace::where() const {
  return in_container() ? where_in_container(container->where(), depth > 0, folder) : host_dir;
}

std::string SourcePlace::where_of(const std::string& name) const {
  return in_container() ? where_in_container(container->where(), depth > 0, join_container_path(folder, name))
                        : host_dir + "/" + name;
}

// Links to folders are followed here, unlike in the walk: resolving goes down one named part at a
// time, so a link cannot make it loop.
bool SourcePlace::list(std::vector<DriveEntry>& entries, std::string& why) const {
  return in_container() ? container->list(folder, entries, why)
                        : list_host_dir(host_dir, entries, why, true);
}

std::unique_ptr<Drive> SourcePlace::container_drive() const {
  if (!in_container()) return nullptr;
  return std::make_unique<ContainerDrive>(container, folder, depth > 0);
}

bool container_name(const std::string& name) {
  // Compressed files count only as compressed tars: a lone README.gz is no container.
  static const char* const endings[] = {".img", ".ima",    ".dsk",     ".vfd",    ".flp",
                                        ".iso", ".zip",    ".lzh",     ".lha",    ".cab",
                                        ".7z",  ".tar",    ".tgz",     ".tbz",    ".tbz2",
                                        ".txz", ".tar.gz", ".tar.bz2", ".tar.xz", ".tar.zst",
                                        ".rar", ".cpio"};
  for (const char* end : endings) {
    const size_t n = std::strlen(end);
    // The name must be longer than the ending, so a file called just ".zip" does not count, while
    // "set.TAR.GZ" does.
    if (name.size() > n && strcasecmp(name.c_str() + name.size() - n, end) == 0) return true;
  }
  return false;
}

void walk_shows(const SourcePlace& place, const std::string& prefix,
                const std::function<bool(const FoundShow&)>& show,
                const std::function<void(const SourceTrouble&)>& trouble,
                const WalkLimits& limits) {
  Walker w{show, trouble, limits};
  w.walk(place, prefix, 0);
}

// The whole of SPEC is tried first, so an existing name that contains a colon is not split. On
// false, SOURCE and PATH are left untouched.
bool split_source(const std::string& spec, std::string& source, std::string& path) {
  struct stat st;
  if (!spec.empty() && stat(spec.c_str(), &st) == 0) {
    source = spec;
    path.clear();
    return true;
  }
  // Goes from the last colon leftwards: "a:b:c" tries "a:b", then "a". Requiring colon > 0 rules
  // out an empty source and keeps colon - 1 from wrapping round.
  for (size_t colon = spec.rfind(':'); colon != std::string::npos && colon > 0;
       colon = spec.rfind(':', colon - 1)) {
    const std::string prefix = spec.substr(0, colon);
    if (stat(prefix.c_str(), &st) == 0) {
      source = prefix;
      path = spec.substr(colon + 1);
      return true;
    }
    if (colon == 0) break;
  }
  return false;
}

ResolvedSource resolve_source(const std::string& spec) {
  ResolvedSource r;
  std::string source, path;
  if (!split_source(spec, source, path)) {
    r.status = SourceStatus::missing;
    r.why = "no directory, image or archive '" + spec + "'";
    return r;
  }
  struct stat st;
  stat(source.c_str(), &st);
  SourcePlace place;
  if (S_ISDIR(st.st_mode)) {
    place.host_dir = source;
  } else {
    std::string why;
    std::shared_ptr<ByteSource> bytes = file_byte_source(source, why);
    if (bytes) place.container = open_container(bytes, source, 0, why);
    if (!place.container) {
      r.status = SourceStatus::unreadable;
      r.why = "cannot read '" + source + "': " + why;
      return r;
    }
  }
  // PATH, a part at a time.
  size_t at = 0;
  while (at < path.size()) {
    size_t slash = path.find_first_of("/\\", at);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(at, slash - at);
    // After the last part this lies at or past the end, with or without a trailing slash, which is
    // how the script test below knows that nothing follows.
    at = slash + 1;
    // Doubled, leading and trailing slashes give empty parts, which change nothing.
    if (part.empty() || part == ".") continue;
    std::vector<DriveEntry> entries;
    std::string why;
    if (!place.list(entries, why)) {
      r.status = SourceStatus::unreadable;
      r.why = "cannot read " + place.where() + ": " + why;
      return r;
    }
    const std::optional<DriveEntry> e = Drive::find_drive_entry(entries, part);
    // ".." is answered as missing even if a listing has an entry of that name.
    if (!e || part == "..") {
      r.status = SourceStatus::missing;
      r.why = "no '" + part + "' in " + place.where();
      return r;
    }
    if (e->directory) {
      place = enter_folder(place, *e);
    } else if (at >= path.size() && is_script(*e)) {
      break;
    } else {
      SourcePlace inner;
      if (!enter_container(place, *e, inner, why)) {
        r.status = SourceStatus::unreadable;
        r.why = "cannot read " + place.where_of(e->name) + ": " + why;
        return r;
      }
      place = inner;
    }
  }
  r.status = SourceStatus::ok;
  r.place = place;
  // A given PATH is final: no search follows, even if the place has no script. "set.zip:" leaves
  // PATH empty and is searched, but "set.zip:/" is not.
  if (!path.empty()) return script_readable(r);
  std::vector<DriveEntry> entries;
  std::string why;
  // A folder of this machine that cannot be listed passes on with no entries; only a container is
  // called unreadable here.
  if (!place.list(entries, why) && place.in_container()) {
    r.status = SourceStatus::unreadable;
    r.why = "cannot read " + place.where() + ": " + why;
    return r;
  }
  if (std::any_of(entries.begin(), entries.end(), is_script)) return script_readable(r);
  // No show at the top: the walk says whether there is one elsewhere, or several.
  std::vector<FoundShow> found;
  walk_shows(place, "", [&](const FoundShow& s) {
    found.push_back(s);
    // Ends the walk at the thousandth show, so SHOWS never grows beyond 1000.
    return found.size() < 1000;
  }, [](const SourceTrouble&) {}, place.in_container() ? WalkLimits{} : WalkLimits{3, 10000, false});
  // With none found, the status stays ok and the place stays the source itself.
  if (found.size() == 1) {
    r.place = found.front().place;
    return script_readable(r);
  } else if (found.size() > 1) {
    r.status = SourceStatus::several;
    for (const FoundShow& s : found) r.shows.push_back(s.path);
  }
  return r;
}
