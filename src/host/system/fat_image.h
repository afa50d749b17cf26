// A read-only reader of FAT12 and FAT16 disk images, of its own (the libraries that read
// archives do not read FAT file systems).
//
// An image is a floppy (160 KB to 2.88 MB, with a boot sector's parameter block, or a DOS 1
// floppy of 160, 180, 320 or 360 KB whose geometry the size and the media byte give) or a hard
// disk image whose partition table names a FAT12 or FAT16 partition (the first one is drive C:).
// Names are the 8.3 names DOS itself reads (long names are not read); folders are followed by
// their cluster chains.
//
// Nothing the image says is trusted: every offset is checked against the image's size before it
// is read, every cluster number against the count of clusters, and a chain is followed for at
// most as many steps as there are clusters, so a chain that loops back ends in an error instead
// of a hang; a file's chain that ends before its size is an error when reading reaches it.
#pragma once

#include <memory>
#include <string>

#include "host/system/container.h"

// Whether SOURCE begins as a FAT image or a partitioned disk with a FAT partition.
bool looks_like_fat_image(const ByteSource& source);

// Opens SOURCE as a FAT image called WHERE; null with WHY (one line) when it is not one or its
// boot sector, partition table or allocation table is damaged.
std::shared_ptr<const Container> open_fat_image(std::shared_ptr<ByteSource> source,
                                                const std::string& where, std::string& why);
