// Sources of shows made as their users have them: disk images made with dosfstools and mtools,
// archives made with zip, tar, 7z, gcab and xorriso, from a folder of files on this machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Runs the shell command COMMAND; its status (its output goes to the test's standard error).
int shell(const std::string& command);

// A FAT floppy image OUT of SIZE_KB (160 to 2880) made with mkfs.fat, holding what the folder
// FROM holds (subfolders too) copied with mtools; false when a tool failed.
bool make_floppy_image(const std::string& from, const std::string& out, int size_kb);

// A hard disk image OUT of SIZE_MB with a partition table whose first partition, at 1 MiB, is a
// FAT16 file system holding what FROM holds; false when a tool failed.
bool make_disk_image(const std::string& from, const std::string& out, int size_mb);

// An archive OUT of what FROM holds, made by the tool for KIND: "zip", "tar", "tar.gz",
// "tar.bz2", "tar.xz", "tar.zst", "7z", "iso", "cab" or "lzh" (written here: no Debian tool
// makes one; stored members); false when the tool failed.
bool make_archive(const std::string& from, const std::string& out, const std::string& kind);

// The kinds make_archive makes.
std::vector<std::string> archive_kinds();

// A copy of the file PATH with the byte at OFFSET set to VALUE (for damaged sources).
void poke_byte(const std::string& path, uint64_t offset, uint8_t value);

// Cuts the file PATH to SIZE bytes.
void truncate_file(const std::string& path, uint64_t size);
