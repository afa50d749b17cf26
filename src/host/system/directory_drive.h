// The Linux directory as the show's drive, and files of this machine read by their path.
//
// A directory drive is the directory given with -C, read as it is at each look: a file added or
// removed while the show plays is seen at the next look, as on a real disk. Its files are the
// machine's own, so each has a host path (the directory as given, then the entry's name), from
// which a program may be started.
#pragma once

#include <memory>
#include <string>

#include "host/system/drive.h"

// The directory DIR (as given: relative paths stay relative) as a drive; where() is its absolute
// path. Nothing is read until the drive is used.
std::unique_ptr<Drive> open_directory_drive(const std::string& dir);

// Opens the regular file PATH of this machine for reading; null when it is missing, not a
// regular file or cannot be opened, with the reason in WHY when it is given.
std::unique_ptr<DriveFile> open_host_file(const std::string& path, std::string* why = nullptr);

// Reads the regular file PATH of this machine whole.
HostFile read_host_file(const std::string& path);
