// Where a show lives: a folder of this machine, a disk image, an archive, or a folder inside one
// of them, named on the command line as SOURCE or SOURCE:PATH.
//
// SOURCE is a path of this machine: a folder, or a file that holds a disk image or an archive
// (recognised by its bytes, whatever its name). PATH goes on inside it, its parts separated by
// '/' and matched as DOS matches names (the exact name, else without regard to case); a part
// that names an image or an archive inside the source goes on inside that (to the depth that
// container_limits allows). When the path leads to a file named install.win, its folder is meant.
//
// Shows are found by walking: a folder that holds an install.win is a show, and the walk goes
// into subfolders and into the images and archives it meets (known by their names' endings:
// walking does not open every file to see what it holds), to bounded depths and counts.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/system/container.h"

// One place in a source: a folder of this machine, or a folder of a container.
struct SourcePlace {
  std::string host_dir;  // the folder of this machine, when no container is involved
  std::shared_ptr<const Container> container;  // else the container, and the folder in it
  std::string folder;
  int depth = 0;         // how many containers the place lies within

  bool in_container() const { return container != nullptr; }
  // What to call the place in messages, and its entry NAME: as SOURCE:PATH picks them inside a
  // container ("set.zip:DISK1", "set.zip:DISK1/INSTALL.WIN"), else as paths of this machine.
  std::string where() const;
  std::string where_of(const std::string& name) const;
  // The entries of the place, in name order; false with WHY.
  bool list(std::vector<DriveEntry>& entries, std::string& why) const;
  // A drive on the place: a ContainerDrive, or null for a folder of this machine (which the
  // command line gives its own drive).
  std::unique_ptr<Drive> container_drive() const;
};

// A show found in a source.
struct FoundShow {
  std::string path;    // the PATH of SOURCE:PATH that picks it ("" for the source itself)
  SourcePlace place;   // where it is
  std::string script;  // the name of its script there ("INSTALL.WIN")
};

// Something of a source that could not be read while walking it.
struct SourceTrouble {
  std::string path;  // as FoundShow::path
  std::string why;
};

// How walking goes: how deep into folders, how many entries in all.
struct WalkLimits {
  int folder_depth = 12;
  uint64_t entries = 1000000;
  bool containers = true;  // whether images and archives met on the way are opened
};

// Walks PLACE (whose PATH is PREFIX) for shows, in name order, calling SHOW for each and
// TROUBLE for what cannot be read; stops early when SHOW returns false.
void walk_shows(const SourcePlace& place, const std::string& prefix,
                const std::function<bool(const FoundShow&)>& show,
                const std::function<void(const SourceTrouble&)>& trouble,
                const WalkLimits& limits = {});

// Whether NAME ends as the name of an image or an archive the walk opens does.
bool container_name(const std::string& name);

// How resolving a source went.
enum class SourceStatus {
  ok,          // PLACE is the place of the show (it may hold no install.win: the show says so)
  missing,     // SOURCE, or a part of PATH, is not there
  unreadable,  // SOURCE (or a container on the way) is damaged or not a kind that is read
  several,     // no PATH was given and the source holds several shows (listed in SHOWS)
};

struct ResolvedSource {
  SourceStatus status = SourceStatus::missing;
  SourcePlace place;
  std::string why;                 // one line, for missing and unreadable
  std::vector<std::string> shows;  // for several: the PATH of each
};

// Resolves SPEC ("SOURCE" or "SOURCE:PATH"). With no PATH, a source whose top holds no
// install.win but whose walk finds exactly one show is that show. A folder of this machine is
// walked only a little for that (3 folders deep, 10000 entries, no images or archives opened),
// so that a large folder costs no time.
ResolvedSource resolve_source(const std::string& spec);

// Splits SPEC into the SOURCE that exists on this machine and the PATH after it: the longest
// prefix before a ':' (or all of SPEC) that names something; false when none does.
bool split_source(const std::string& spec, std::string& source, std::string& path);
