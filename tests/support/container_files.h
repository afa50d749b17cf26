// A container read back in a test as a show reads it: the names of a folder, a file in pieces;
// and the folder of a show that the readers' tests pack into images and archives.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/system/container.h"

// The names in FOLDER of C in its order, a folder's with '/' after it; a listing that fails
// fails the test.
std::vector<std::string> entry_names(const Container& c, const std::string& folder);

// The file PATH of C read to its end, PIECE bytes at a time; FAILED (and the reason given) when
// it cannot be opened, FAILED with what came before when a read fails.
std::string read_whole(const Container& c, const std::string& path, bool& failed, size_t piece);

// A new folder of a show: INSTALL.WIN (a box and a pause) and BIG.DAT, numbers that compress
// poorly, of at least BIG_BYTES bytes; the test adds what else it needs.
std::string make_show_folder(size_t big_bytes);

// The script make_show_folder writes.
extern const char* const show_folder_script;
