// Shows played where they live: every golden show, made into every kind of source Debian's tools
// make (floppy and hard disk images, zip, tar under each compression, 7z, ISO 9660, cab, lzh),
// plays to the same dumps as its folder, and its check, cast, GIF and PNGs are the same bytes;
// SOURCE:PATH picks a show and a source of several lists them; damaged, truncated, looping,
// oversized and bomb sources each get a message and a status of their own, and none hangs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "cli/run_with_tty.h"
#include "support/make_sources.h"
#include "support/run_winshow.h"

namespace {
namespace fs = std::filesystem;

// The options of the golden show SHOW (its keys and further arguments).
std::vector<std::string> show_options(const std::string& show) {
  std::vector<std::string> args;
  const std::string dir = golden_shows_dir() + "/" + show;
  const std::string keys = trimmed(read_file(dir + "/keys"));
  if (!keys.empty()) args = {"--keys", keys};
  std::istringstream more(read_file(dir + "/args"));
  for (std::string word; more >> word;) args.push_back(word);
  return args;
}

// Every kind of source, made from FROM into DIR: its path.
std::vector<std::pair<std::string, std::string>> every_source(const std::string& from, const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> sources;
  EXPECT_TRUE(make_floppy_image(from, dir + "/floppy.img", 1440));
  sources.push_back({"floppy", dir + "/floppy.img"});
  EXPECT_TRUE(make_disk_image(from, dir + "/disk.img", 16));
  sources.push_back({"hard disk", dir + "/disk.img"});
  for (const std::string& kind : archive_kinds()) {
    const std::string path = dir + "/show." + kind;
    EXPECT_TRUE(make_archive(from, path, kind)) << kind;
    sources.push_back({kind, path});
  }
  return sources;
}

// A copy of the golden show SHOW with names as a DOS disk holds them (upper case), its
// installer left out (a program in an image or archive is never run, and its output would
// differ from the folder's).
std::string dos_copy(const std::string& show) {
  const std::string dir = make_temp_dir();
  for (const auto& e : fs::directory_iterator(golden_shows_dir() + "/" + show)) {
    const std::string name = e.path().filename();
    if (!e.is_regular_file() || name == "keys" || name == "args" || name == "install.exe") continue;
    std::string upper = name;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    fs::copy_file(e.path(), dir + "/" + upper);
  }
  return dir;
}

// The names of the files that differ between A and B (or are in one only), for a short failure.
std::vector<std::string> differing(const std::map<std::string, std::string>& a,
                                   const std::map<std::string, std::string>& b) {
  std::vector<std::string> names;
  for (const auto& [name, content] : a)
    if (!b.count(name) || b.at(name) != content) names.push_back(name);
  for (const auto& [name, content] : b)
    if (!a.count(name)) names.push_back(name);
  return names;
}

RunResult run_watched(const std::vector<std::string>& args, int seconds = 60) {
  TtyRun run;
  run.argv = {winshow_binary()};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  run.watchdog_seconds = seconds;
  TtyResult r = run_with_tty(run);
  EXPECT_FALSE(r.hung) << "hung: " << args.back();
  return r;
}
}  // namespace

TEST(Sources, EveryGoldenShowPlaysFromEveryKindOfSourceAsFromItsFolder) {
  for (const std::string& show : golden_show_names()) {
    SCOPED_TRACE(show);
    const std::string folder = dos_copy(show), work = make_temp_dir();
    const std::vector<std::string> options = show_options(show);
    std::vector<std::string> args = {"--headless", "--dump", work + "/folder"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(folder);
    const RunResult expected = run_winshow(args);
    const auto expected_dumps = files_in(work + "/folder");
    ASSERT_GT(expected_dumps.size(), 2u) << expected.err;
    for (const auto& [kind, path] : every_source(folder, work)) {
      SCOPED_TRACE(kind);
      const std::string out = work + "/" + kind;
      args[2] = out;
      args.back() = path;
      const RunResult r = run_winshow(args);
      EXPECT_EQ(r.status, expected.status) << r.err;
      EXPECT_EQ(r.out, expected.out);
      EXPECT_EQ(differing(files_in(out), expected_dumps), std::vector<std::string>{});
    }
  }
}

TEST(Sources, CheckRecordingsPicturesAndFromPauseAreTheSameFromEverySource) {
  const std::string folder = dos_copy("tour"), work = make_temp_dir();
  auto outputs = [&](const std::string& source, const std::string& out) {
    fs::create_directories(out);
    TtyRun run;
    run.argv = {winshow_binary(), "--headless", "--record", out + "/show.cast", "--gif", out + "/show.gif",
                "--png", out + "-png", "--from-pause", "2", source};
    run.env = {"SOURCE_DATE_EPOCH=1000000000"};
    EXPECT_EQ(run_with_tty(run).status, 0);
    RunResult check = run_winshow({"--check", source});
    // The script is named by the source's path (inside an image or an archive as SOURCE:PATH
    // names it); the findings are the same.
    for (const std::string& prefix : {source + "/", source + ":"})
      for (size_t at = check.out.find(prefix); at != std::string::npos; at = check.out.find(prefix, at))
        check.out.erase(at, prefix.size());
    write_file(out + "/check.txt", check.out);
    write_file(out + "/check.status", std::to_string(check.status));
    auto files = files_in(out);
    for (const auto& [name, content] : files_in(out + "-png")) files["png/" + name] = content;
    return files;
  };
  const auto expected = outputs(folder, work + "/folder");
  ASSERT_GT(expected.at("show.gif").size(), 1000u);
  ASSERT_TRUE(expected.count("png/0002.png"));
  EXPECT_FALSE(expected.count("png/0001.png"));  // from pause 2 on
  EXPECT_NE(expected.at("show.cast").find("\"timestamp\": 1000000000"), std::string::npos);
  for (const auto& [kind, path] : every_source(folder, work)) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(differing(outputs(path, work + "/out-" + kind), expected), std::vector<std::string>{});
  }
}

// The page of --html from every kind of source is the page of the folder: the same files as
// the PC read them, pauses, length and display; only the show's name (the last part of where
// it is: the folder's name, the image's or the archive's) is its own.
TEST(Sources, ThePageOfHtmlIsTheSameFromEverySourceButForTheShowsName) {
  const std::string folder = dos_copy("tour"), work = make_temp_dir();
  // PAGE with the show's name NAME, in its three places, made "NAME"; "" when one is missing.
  const auto unnamed = [](std::string page, const std::string& name) {
    for (const std::string& at : {"<title>@ &#8212;", "<h1>@</h1>", "var SHOW = {\"name\":\"@\","}) {
      std::string mark = at, plain = at;
      mark.replace(mark.find('@'), 1, name);
      plain.replace(plain.find('@'), 1, "NAME");
      const size_t found = page.find(mark);
      if (found == std::string::npos || page.find(mark, found + 1) != std::string::npos) return std::string();
      page.replace(found, mark.size(), plain);
    }
    return page;
  };
  const RunResult made = run_winshow({"--html", work + "/folder.html", "--display", "cga", folder});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string expected = unnamed(read_file(work + "/folder.html"), fs::path(folder).filename());
  ASSERT_NE(expected, "") << "the folder's name is not where the page shows it";
  // The script is in it, as the PC read it.
  ASSERT_NE(expected.find("{\"name\":\"install.win\",\"data\":\""), std::string::npos);
  for (const auto& [kind, path] : every_source(folder, work)) {
    SCOPED_TRACE(kind);
    const std::string page = work + "/" + kind + ".html";
    const RunResult r = run_winshow({"--html", page, "--display", "cga", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, made.err);
    const std::string got = unnamed(read_file(page), fs::path(path).filename());
    EXPECT_NE(got, "") << "the source's name is not where the page shows it";
    EXPECT_TRUE(got == expected) << "the page differs from the folder's (" << got.size() << " bytes, "
                                 << expected.size() << " from the folder)";
  }
}

TEST(Sources, TheInstallerOfAnImageOrArchiveIsNeverRunAndADosProgramIsNamedSo) {
  const std::string folder = make_temp_dir(), work = make_temp_dir();
  write_file(folder + "/INSTALL.WIN", "B #,1,14\r\n*\r\nP 2\r\n");
  // A program of this machine that would leave a mark if it ran.
  write_file(folder + "/INSTALL.EXE", "#!/bin/sh\ntouch " + work + "/ran\n");
  fs::permissions(folder + "/INSTALL.EXE", fs::perms::owner_all);
  ASSERT_TRUE(make_archive(folder, work + "/set.zip", "zip"));
  ASSERT_TRUE(make_floppy_image(folder, work + "/set.img", 720));
  // The installer is named as SOURCE:PATH picks it.
  for (const std::string& source : {work + "/set.zip", work + "/set.img"}) {
    RunResult r = run_winshow({"--headless", source});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(source + ":INSTALL.EXE is not run: nothing on a disk image or in an archive is ever run"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(work + "/ran"));
  }
  // A DOS program is not started from a folder either; the show goes on, and --check says why,
  // in the same words. DOS runs a file by what it holds: one with an MZ header as an EXE, any
  // other as a .COM program, whatever its name; only a program of this machine (ELF) or a
  // script with "#!" is none.
  const std::string com = "no MZ, ELF or \"#!\" header: DOS runs it as a .COM program";
  const struct {
    const char* what;
    std::string bytes;
    std::string kind;
  } dos_programs[] = {
      {"an EXE", std::string("MZ\x90\x00\x03\x00\x00\x00", 8) + "rest", "an MZ header"},
      {"a COM image", std::string("\xB4\x09\xBA\x09\x01\xCD\x21\xC3$", 9), com},
      {"a script without #!", "touch " + work + "/ran\n", com},
      {"an empty file", "", com},
  };
  for (const auto& program : dos_programs) {
    write_file(folder + "/INSTALL.EXE", program.bytes);
    fs::permissions(folder + "/INSTALL.EXE", fs::perms::owner_all);
    fs::remove(work + "/dos.zip");
    ASSERT_TRUE(make_archive(folder, work + "/dos.zip", "zip"));
    for (const std::string& source : {folder, work + "/dos.zip"}) {
      SCOPED_TRACE(std::string(program.what) + " from " + source);
      const std::string in = source == folder ? source + "/" : source + ":";
      fs::remove_all(work + "/dumps");
      RunResult r = run_winshow({"--headless", "--dump", work + "/dumps", source});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.err.find(in + "INSTALL.EXE is a DOS program (" + program.kind + "), which this machine cannot run; "
                           "the show went on without it"),
                std::string::npos)
          << r.err;
      EXPECT_TRUE(fs::exists(work + "/dumps/0001.bin"));
      EXPECT_FALSE(fs::exists(work + "/ran"));
      RunResult check = run_winshow({"--check", source});
      EXPECT_EQ(check.status, 1);
      EXPECT_NE(check.out.find(in + "INSTALL.WIN:2:1: warning: install.exe is a DOS program (" + program.kind +
                               "), which this machine cannot run"),
                std::string::npos)
          << check.out;
    }
  }
}

TEST(Sources, SourceAndPathPickAShowAndASourceOfSeveralListsThem) {
  const std::string from = make_temp_dir(), work = make_temp_dir();
  fs::create_directories(from + "/ONE");
  fs::create_directories(from + "/TWO");
  write_file(from + "/ONE/INSTALL.WIN", "B 1,1,14\r\nP 2\r\n");
  write_file(from + "/TWO/INSTALL.WIN", "B 2,2,14\r\nP 2\r\n");
  ASSERT_TRUE(make_archive(from, work + "/two.zip", "zip"));
  RunResult r = run_winshow({"--headless", work + "/two.zip"});
  EXPECT_EQ(r.status, 6);
  EXPECT_EQ(r.err, "winshow: " + work + "/two.zip holds 2 shows; pick one with SOURCE:PATH:\n  " + work +
                       "/two.zip:ONE\n  " + work + "/two.zip:TWO\n");
  r = run_winshow({"--headless", "--dump", work + "/two", "-C", work + "/two.zip:two"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(work + "/two/0001.bin").substr(0, 2), "2\x2E");  // TWO's backdrop
  r = run_winshow({"--headless", work + "/two.zip:THREE"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "winshow: no 'THREE' in " + work + "/two.zip (try --help)\n");
  // A name's control bytes never reach the terminal raw.
  r = run_winshow({"--headless", work + "/two.zip:\x1b[31m"});
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
}

TEST(Sources, DamagedTruncatedLoopingOversizedAndBombSourcesEachGetAMessageAndAStatus) {
  const std::string from = make_temp_dir(), work = make_temp_dir();
  std::string script;
  for (int i = 0; i < 100; ++i) script += "LAL " + std::to_string(i % 20) + ",1,line " + std::to_string(i) + "\r\n";
  write_file(from + "/INSTALL.WIN", "OA 0,2,2,60,20,1,15,1,14,0,0\r\n" + script + "P 2\r\n");
  // A floppy whose script's cluster chain loops back to its start (the script is 4 clusters).
  ASSERT_TRUE(make_floppy_image(from, work + "/loop.img", 1440));
  {
    // 1.44 MB: the table at 512, the root folder at 19 * 512; the first file starts at cluster 2.
    const std::string bytes = read_file(work + "/loop.img");
    const uint64_t entry = 19 * 512;
    ASSERT_EQ(bytes.substr(entry, 11), "INSTALL WIN");
    const unsigned first = uint8_t(bytes[entry + 26]) | uint8_t(bytes[entry + 27]) << 8;
    ASSERT_EQ(first, 2u);
    // Cluster 3 (odd: the high 12 bits of bytes 4-5) points back to 2.
    poke_byte(work + "/loop.img", 512 + 4, uint8_t((uint8_t(bytes[512 + 4]) & 0x0F) | 0x20));
    poke_byte(work + "/loop.img", 512 + 5, 0x00);
  }
  ASSERT_TRUE(make_floppy_image(from, work + "/cut.img", 1440));
  truncate_file(work + "/cut.img", 512 * 30);
  ASSERT_TRUE(make_floppy_image(from, work + "/zeroed.img", 1440));
  for (int i = 0; i < 64; ++i) poke_byte(work + "/zeroed.img", uint64_t(i), 0);
  ASSERT_TRUE(make_archive(from, work + "/cut.tar.gz", "tar.gz"));
  truncate_file(work + "/cut.tar.gz", fs::file_size(work + "/cut.tar.gz") / 2);
  ASSERT_TRUE(make_archive(from, work + "/crc.zip", "zip"));
  // A byte of the deflated data changed: the member's check fails as it is read.
  poke_byte(work + "/crc.zip", 60, uint8_t(read_file(work + "/crc.zip")[60] ^ 0x55));
  write_file(work + "/text.dat", "not an archive\n");
  // A script of 3 GB (sparse: the tar holds its map, the reader unpacks zeros after the show's
  // lines), and a bomb: 1.1 GiB of zeros packed into about a megabyte before the script.
  const std::string big = make_temp_dir();
  write_file(big + "/INSTALL.WIN", "B #,1,14\r\nP 2\r\n");
  fs::resize_file(big + "/INSTALL.WIN", uint64_t(3) << 30);
  ASSERT_EQ(shell("tar -C " + big + " -S -cf " + work + "/huge.tar INSTALL.WIN"), 0);
  fs::remove(big + "/INSTALL.WIN");
  ASSERT_EQ(shell("python3 -c '"
                  "import tarfile, io, zlib, sys\n"
                  "z = zlib.compressobj(1, zlib.DEFLATED, 31)\n"
                  "out = open(sys.argv[1], \"wb\")\n"
                  "def put(b): out.write(z.compress(b))\n"
                  "n = 1100 << 20\n"
                  "h = tarfile.TarInfo(\"ZEROS\"); h.size = n; put(h.tobuf(tarfile.GNU_FORMAT))\n"
                  "block = bytes(1 << 20)\n"
                  "for i in range(1100): put(block)\n"
                  "s = b\"P 2\\r\\n\"; h = tarfile.TarInfo(\"INSTALL.WIN\"); h.size = len(s)\n"
                  "put(h.tobuf(tarfile.GNU_FORMAT)); put(s + bytes(512 - len(s))); put(bytes(1024))\n"
                  "out.write(z.flush())' " + work + "/bomb.tar.gz"), 0);
  struct Case {
    const char* source;
    int status;
    const char* says;
  } cases[] = {
      {"loop.img", 5, "cannot read " /* loop.img:INSTALL.WIN */},
      {"cut.img", 5, "cannot read "},
      {"zeroed.img", 5, "it is no FAT12 or FAT16 image"},
      {"cut.tar.gz", 5, "damaged or truncated"},
      {"crc.zip", 5, "its data is damaged"},
      {"text.dat", 5, "it is neither a folder, a disk image nor an archive that winshow reads"},
      {"bomb.tar.gz", 5, "MiB were unpacked to read its directory (an archive bomb?)"},
      {"huge.tar", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const RunResult r = run_watched({"--headless", "--dump", work + "/dumps-" + c.source, work + "/" + c.source});
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 0) {
      EXPECT_TRUE(fs::exists(work + "/dumps-" + std::string(c.source) + "/0001.bin")) << r.err;
      continue;
    }
    EXPECT_EQ(r.err.rfind("winshow: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(work + "/dumps-" + std::string(c.source))) << "played though unreadable";
  }
  // The loop and the cut are named as what they are.
  EXPECT_NE(run_watched({"--headless", work + "/loop.img"}).err.find("loop.img:INSTALL.WIN: its data is damaged"),
            std::string::npos);
}
