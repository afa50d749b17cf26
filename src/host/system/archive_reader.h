// Archives read with libarchive: zip, lha/lzh, cab, iso9660, 7z, rar, cpio and tar under any of
// its compressions.
//
// Opening an archive reads its directory once: every entry's name, size and kind, the folders
// its paths imply, in the order of the archive. A member is read by opening the archive again
// and skipping to it, then handing out its bytes as libarchive unpacks them, a piece at a time,
// so a member of any size costs the same memory. Names are made harmless paths of the archive's
// own: a leading '/', "." and ".." parts are dropped (nothing is ever written from an archive,
// so no name can land anywhere; the names only say where a show is).
//
// Limits (container_limits): at most archive_entries entries, names of at most 1024 bytes, and
// at most unpacked_listing bytes unpacked while the directory is read (a compressed tar must be
// unpacked to be listed), so a bomb ends with a message instead of filling the time.
#pragma once

#include <memory>
#include <string>

#include "host/system/container.h"

// Whether libarchive recognises SOURCE as one of the archive formats read here.
bool looks_like_archive(std::shared_ptr<ByteSource> source);

// Opens SOURCE as an archive called WHERE; null with WHY when libarchive cannot read it, it is
// damaged or truncated, or it goes past a limit.
std::shared_ptr<const Container> open_archive(std::shared_ptr<ByteSource> source,
                                              const std::string& where, std::string& why);
