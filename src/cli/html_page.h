// --html FILE: the show as one web page that plays it live in a browser.
//
// The page carries what the show reads, not the show's directory. Before writing it, winshow
// plays the show headless (the virtual clock, no keys, no installer: none runs in a browser
// either) and keeps every file the PC read as the PC got it (a UTF-8 show already converted),
// with the number of pauses and the show's length when every pause runs its full time. The page
// is then the template of src/host/web/page.html with the show's name and length, the files and
// the PC's font (the one the pictures are drawn in) as base64, and the page's program. It is
// written as every file winshow writes (host/tables/whole_file.h): under a temporary name in
// FILE's folder and renamed to FILE once whole, so FILE is whole or absent, and a link in FILE's
// place is refused, never followed. The show's own install.win or install.exe named as FILE is
// refused before anything is played (run.cpp).
#pragma once

#include <memory>

#include "cli/options.h"
#include "host/system/drive.h"
#include "platform/machine.h"

// Writes the page of O.html for the show on DRIVE played on PC. Returns only when the page cannot be
// made (the message said, status 2 returned); otherwise the program ends with 0 once the page is
// written, or output_failed_status (3) when it could not be written whole.
int write_html_page(const Options& o, std::shared_ptr<const Drive> drive, const PcConfig& pc);

// Whether a page is flushed to its disk before it takes its name (so that what a full disk or a
// network file system holds back is told then): on, unless turned off for this process.
void set_page_sync(bool sync);

// TEXT for HTML text and attribute values: & < > " ' as references, bytes that are not UTF-8
// as U+FFFD.
std::string html_text(const std::string& text);

// TEXT as a JSON string literal that is safe inside a <script> element: quotes, backslashes,
// control characters and < > & escaped, bytes that are not UTF-8 as U+FFFD.
std::string json_string(const std::string& text);

// BYTES in base64 (RFC 4648, with padding).
std::string base64(std::span<const uint8_t> bytes);
