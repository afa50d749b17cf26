// The show file as the PC reads it, whichever drive holds it: in the PC's own bytes, or
// converted from UTF-8 as it is read; and the messages that tell what the conversion did.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/system/drive.h"
#include "host/tables/cp437.h"

// How the drive's show file is stored on the host: the PC's own bytes, or UTF-8 text.
enum class ShowEncoding { cp437, utf8 };

// The file NAME of DRIVE as the PC reads it, for either host: a file that is missing or cannot
// be read is noted for after the show (with where it was looked for); with utf8 the text becomes
// CP437 bytes, each character without a code a '?' noted with its line; with cp437 a file that
// reads as UTF-8 text is noted with the option to use. The bytes served are otherwise the file's.
HostFile serve_drive_file(const Drive& drive, const std::string& name, ShowEncoding encoding);

// The file NAME of DRIVE as serve_drive_file gives it, handed to TAKE in pieces until it ends or
// TAKE wants no more; memory stays bounded whatever the file's size.
HostRead serve_drive_file_pieces(const Drive& drive, const std::string& name,
                                 ShowEncoding encoding, const FilePieces& take);

// The messages for the '?' that converting the UTF-8 file PATH put in (from utf8_to_cp437):
// one per character, at most ten, then a count of the rest.
[[gnu::cold]] std::vector<std::string> replacement_messages(const std::string& path,
                                              const std::vector<Utf8Replacement>& replacements);

// The message for the CP437 file PATH when its BYTES read as UTF-8 text (utf8_multibyte_line),
// naming the option to use; empty otherwise.
std::string looks_like_utf8_message(const std::string& path, std::span<const uint8_t> bytes);
