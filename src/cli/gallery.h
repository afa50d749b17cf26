// `winshow gallery OUTDIR SOURCE...`: every show of a collection rendered into a gallery, and
// `winshow gallery --merge OUTDIR PART...`: galleries rendered in parts joined into one.
//
// The sources are walked for shows (host/system/source.h). Each show is rendered in processes of
// its own — winshow itself, headless, with the installer never started — into
// OUTDIR/shows/ID/ (ID: the first 16 hex digits of the SHA-256 of the source and the show's path
// in it): the animated GIF, a PNG of every pause and of the end, the cast, the --check
// findings, and the page that plays it in a browser (--html, where this winshow carries the web
// player). What a show gave is one line of OUTDIR/manifest.jsonl; OUTDIR/index.html shows them
// all, with relative links only, so the gallery can be moved and published as it is.
//
// Rendering is spread over -j N workers (default: the cores), each show in processes of its own,
// so a show that crashes or hangs (a time limit ends it) costs only its own record. A show whose
// record already says the same script (SHA-256) and the same options is not rendered again, and
// records are appended to OUTDIR/.journal.jsonl as they come, so a run broken off resumes.
// Everything written is deterministic: the same sources give the same bytes (records sorted by
// source and path, no times, the casts' start time from SOURCE_DATE_EPOCH, else 1980-01-01). --shard K/N
// renders the records whose ID falls to part K of N; --merge joins parts into the gallery a
// single run would have written.
#pragma once

#include <string>
#include <vector>

// Runs the gallery command with ARGS (the words after "gallery"); the exit status.
int gallery_main(const std::vector<std::string>& args);

// The status of a gallery run that could not render some show or read some source.
constexpr int gallery_incomplete_status = 7;
