// winshow gallery on a generated collection of a few hundred shows in folders, zips, floppy
// images, a tar.gz and a 7z, with broken sources among them: every show gets its record, the
// broken ones say why, a second run renders nothing, shards merged equal a whole run, and the
// gallery is the same bytes wherever it is written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <map>
#include <regex>
#include <string>

#include "support/make_sources.h"
#include "support/pictures.h"
#include "support/run_winshow.h"

namespace {
namespace fs = std::filesystem;

// A script of its own for show N: a backdrop, a window with N in it, two pauses.
std::string script(int n) {
  return "B \xB1," + std::to_string(n % 8) + ",7\r\nOA 0,5,10,30,5,1,14,1,15,0,0\r\nLAC 1,Show " +
         std::to_string(n) + "\r\nP 2\r\nLAC 2,second\r\nP 3\r\n";
}

struct Collection {
  std::string dir;
  int shows = 0;
  std::vector<std::string> broken;  // the sources that cannot be read (relative to dir)
};

// A collection of 199 shows: 100 folders, 8 zips of 8, 20 floppy images, a tar.gz of 9 and a
// floppy image inside, a 7z of 5; and broken sources: a cut zip, an image whose boot sector is
// zeros, text named .zip, and a zip holding a damaged image.
Collection make_collection() {
  Collection c;
  c.dir = make_temp_dir();
  const std::string work = make_temp_dir();
  int n = 0;
  auto show_in = [&](const std::string& folder) {
    fs::create_directories(folder);
    write_file(folder + "/INSTALL.WIN", script(n++));
  };
  for (int i = 0; i < 100; ++i) show_in(c.dir + "/folders/SHOW" + std::to_string(i));
  fs::create_directories(c.dir + "/zips");
  for (int z = 0; z < 8; ++z) {
    const std::string from = work + "/zip" + std::to_string(z);
    for (int i = 0; i < 8; ++i) show_in(from + "/DISK" + std::to_string(i));
    EXPECT_TRUE(make_archive(from, c.dir + "/zips/set" + std::to_string(z) + ".zip", "zip"));
  }
  fs::create_directories(c.dir + "/floppies");
  for (int f = 0; f < 20; ++f) {
    const std::string from = work + "/img" + std::to_string(f);
    show_in(from);
    EXPECT_TRUE(make_floppy_image(from, c.dir + "/floppies/disk" + std::to_string(f) + ".img", 360));
  }
  const std::string tgz = work + "/tgz";
  for (int i = 0; i < 9; ++i) show_in(tgz + "/S" + std::to_string(i));
  show_in(work + "/inner");
  EXPECT_TRUE(make_floppy_image(work + "/inner", tgz + "/INNER.IMA", 720));
  EXPECT_TRUE(make_archive(tgz, c.dir + "/more.tar.gz", "tar.gz"));
  const std::string seven = work + "/7z";
  for (int i = 0; i < 5; ++i) show_in(seven + "/P" + std::to_string(i));
  EXPECT_TRUE(make_archive(seven, c.dir + "/last.7z", "7z"));
  c.shows = n;
  // The broken ones.
  EXPECT_TRUE(make_archive(work + "/zip0", c.dir + "/zips/cut.zip", "zip"));
  truncate_file(c.dir + "/zips/cut.zip", fs::file_size(c.dir + "/zips/cut.zip") / 3);
  // A 1.44 MB floppy whose boot sector is zeros (a size no DOS 1 floppy had, so nothing says
  // how it is laid out).
  EXPECT_TRUE(make_floppy_image(work + "/img0", c.dir + "/floppies/zeroed.img", 1440));
  for (int i = 0; i < 64; ++i) poke_byte(c.dir + "/floppies/zeroed.img", uint64_t(i), 0);
  write_file(c.dir + "/zips/notes.zip", "just text, named as an archive\n");
  fs::create_directories(work + "/holder");
  write_file(work + "/holder/BAD.IMG", std::string(4096, '\x5A'));
  EXPECT_TRUE(make_archive(work + "/holder", c.dir + "/zips/holder.zip", "zip"));
  c.broken = {"floppies/zeroed.img", "zips/cut.zip", "zips/holder.zip/BAD.IMG", "zips/notes.zip"};
  return c;
}

// The files of DIR and its folders, by their paths in it, with their contents.
std::map<std::string, std::string> tree(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = read_file(e.path());
  return files;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

std::string field(const std::string& line, const std::string& key) {
  const std::string pattern = "\"" + key + "\":";
  size_t at = line.find(pattern);
  if (at == std::string::npos) return "(none)";
  at += pattern.size();
  if (line[at] == '"') return line.substr(at + 1, line.find('"', at + 1) - at - 1);
  return line.substr(at, line.find_first_of(",}", at) - at);
}

class Gallery : public testing::Test {
 protected:
  static void SetUpTestSuite() { collection = new Collection(make_collection()); }
  static void TearDownTestSuite() { delete collection; }
  static Collection* collection;

  // Runs the gallery into OUT over the whole collection (as relative source names, from its
  // folder) with EXTRA options.
  RunResult gallery(const std::string& out, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"gallery", "-j", "6"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(out);
    args.push_back(".");
    const std::string cwd = fs::current_path();
    fs::current_path(collection->dir);
    RunResult r = run_winshow(args);
    fs::current_path(cwd);
    return r;
  }
};
Collection* Gallery::collection = nullptr;
}  // namespace

TEST_F(Gallery, EveryShowHasItsRecordAndTheBrokenOnesSayWhy) {
  const std::string out = make_temp_dir() + "/gallery";
  RunResult r = gallery(out);
  EXPECT_EQ(r.status, 7) << r.err;  // some sources cannot be read
  // Standard error is no terminal: a line per show rendered, numbered in turn out of the whole
  // total, the shows done while the sources were still being walked too.
  int told = 0;
  const std::regex numbered(R"(^winshow: gallery: (\d+)/(\d+) )");
  for (const std::string& line : lines_of(r.err)) {
    std::smatch m;
    if (!std::regex_search(line, m, numbered)) continue;
    EXPECT_EQ(std::stoi(m[1]), ++told) << line;
    EXPECT_EQ(std::stoi(m[2]), collection->shows) << line;
  }
  EXPECT_EQ(told, collection->shows) << r.err;
  const std::vector<std::string> records = lines_of(read_file(out + "/manifest.jsonl"));
  ASSERT_EQ(records.size(), size_t(collection->shows) + collection->broken.size()) << r.err;
  std::vector<std::string> unreadable;
  int rendered = 0;
  for (const std::string& rec : records) {
    SCOPED_TRACE(rec);
    EXPECT_EQ(field(rec, "source"), ".");
    if (field(rec, "status") == "unreadable") {
      unreadable.push_back(field(rec, "path"));
      EXPECT_GT(field(rec, "why").size(), 10u);
      continue;
    }
    ASSERT_EQ(field(rec, "status"), "rendered");
    ++rendered;
    EXPECT_EQ(field(rec, "pauses"), "2");
    // The first pause waits 1.5 s (the clock starts at 12:00:00.50), the second 2 s.
    EXPECT_EQ(field(rec, "length"), "3.50");
    EXPECT_EQ(field(rec, "exit_status"), "0");
    EXPECT_EQ(field(rec, "sha256").size(), 64u);
    const std::string shows = out + "/shows/" + field(rec, "id");
    for (const char* f : {"/show.gif", "/show.cast", "/check.txt", "/pauses/0001.png", "/pauses/0002.png",
                          "/pauses/exit.png"})
      EXPECT_GT(fs::file_size(shows + f), 0u) << f;
  }
  EXPECT_EQ(rendered, collection->shows);
  EXPECT_EQ(unreadable, collection->broken);
  // Each broken one says why in its own words.
  const std::string manifest = read_file(out + "/manifest.jsonl");
  for (const char* why : {"no FAT12 or FAT16 image", "neither a folder, a disk image nor an archive",
                          "damaged or truncated"})
    EXPECT_NE(manifest.find(why), std::string::npos) << why;
  // The index links every show's thumbnail and outputs, relative to itself.
  const std::string index = read_file(out + "/index.html");
  for (const std::string& rec : records) {
    if (field(rec, "status") != "rendered") continue;
    EXPECT_NE(index.find("src=\"shows/" + field(rec, "id") + "/pauses/0001.png\""), std::string::npos);
  }
  EXPECT_EQ(index.find(out), std::string::npos);  // no absolute path of the gallery
  // Nothing of the run's temporary files is left.
  for (const auto& e : fs::directory_iterator(out))
    EXPECT_EQ(e.path().filename().string().rfind(".", 0), std::string::npos) << e.path();
}

TEST_F(Gallery, ASecondRunRendersNothingAndChangesNothing) {
  const std::string out = make_temp_dir() + "/gallery";
  gallery(out, {"-q"});
  const auto before = tree(out);
  struct stat gif_before;
  const std::string some_gif = out + "/shows/" + field(lines_of(read_file(out + "/manifest.jsonl"))[10], "id") + "/show.gif";
  ASSERT_EQ(stat(some_gif.c_str(), &gif_before), 0);
  RunResult again = gallery(out);
  EXPECT_EQ(again.status, 7);
  // Standard error is no terminal: a line per show rendered, and there are none.
  EXPECT_EQ(again.err.find(": rendered"), std::string::npos) << again.err;
  EXPECT_EQ(tree(out), before);
  struct stat gif_after;
  ASSERT_EQ(stat(some_gif.c_str(), &gif_after), 0);
  EXPECT_EQ(gif_after.st_mtim.tv_nsec, gif_before.st_mtim.tv_nsec);
  EXPECT_EQ(gif_after.st_ino, gif_before.st_ino);
  // A show whose script changes is rendered again, and only it.
  const std::string changed = collection->dir + "/folders/SHOW7/INSTALL.WIN";
  const std::string old_script = read_file(changed);
  write_file(changed, script(1000));
  RunResult third = gallery(out);
  write_file(changed, old_script);
  // A line for it, then the summary.
  EXPECT_EQ(std::count(third.err.begin(), third.err.end(), '\n'), 2) << third.err;
  EXPECT_NE(third.err.find("1/1 .:folders/SHOW7: rendered"), std::string::npos) << third.err;
  EXPECT_NE(third.err.find("winshow: gallery: 1 rendered, 198 as they were, 4 not rendered or unreadable"),
            std::string::npos)
      << third.err;
}

TEST_F(Gallery, ShardsMergedEqualAWholeRunWhereverWritten) {
  const std::string base = make_temp_dir();
  gallery(base + "/whole", {"-q"});
  const auto whole = tree(base + "/whole");
  std::vector<std::string> merge = {"gallery", "--merge", base + "/elsewhere/merged"};
  size_t records = 0;
  for (int k = 1; k <= 3; ++k) {
    const std::string part = base + "/part" + std::to_string(k);
    // The parts one show at a time, the whole six at once: the same bytes whatever -j.
    gallery(part, {"-q", "--shard", std::to_string(k) + "/3", "-j", "1"});
    const size_t n = lines_of(read_file(part + "/manifest.jsonl")).size();
    EXPECT_GT(n, 30u);  // each part has its share
    records += n;
    merge.push_back(part);
  }
  EXPECT_EQ(records, size_t(collection->shows) + collection->broken.size());
  RunResult merged = run_winshow(merge);
  EXPECT_EQ(merged.status, 7) << merged.err;
  const auto joined = tree(base + "/elsewhere/merged");
  EXPECT_EQ(joined.size(), whole.size());
  for (const auto& [name, content] : whole) {
    auto it = joined.find(name);
    ASSERT_NE(it, joined.end()) << name;
    EXPECT_TRUE(it->second == content) << name << " differs";
  }
}

TEST(GalleryCommandLine, BadCommandLinesAndOutputsThatAreLinks) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"gallery"}, "needs OUTDIR and at least one SOURCE"},
      {{"gallery", "out"}, "needs OUTDIR and at least one SOURCE"},
      {{"gallery", "-j", "0", "out", "src"}, "bad -j '0'"},
      {{"gallery", "--shard", "4/3", "out", "src"}, "bad --shard '4/3'"},
      {{"gallery", "--shard", "1", "out", "src"}, "bad --shard '1'"},
      {{"gallery", "--display", "vga", "out", "src"}, "bad --display 'vga'"},
      {{"gallery", "--merge", "out"}, "--merge needs OUTDIR and at least one PART"},
      {{"gallery", "--bogus", "out", "src"}, "unknown option '--bogus'"},
  };
  for (const Case& c : cases) {
    RunResult r = run_winshow(c.args);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // A link planted where the shows' folder goes is not followed.
  const std::string dir = make_temp_dir(), elsewhere = make_temp_dir();
  fs::create_directories(dir + "/src/A");
  write_file(dir + "/src/A/INSTALL.WIN", script(1));
  fs::create_directories(dir + "/out");
  fs::create_directory_symlink(elsewhere, dir + "/out/shows");
  RunResult r = run_winshow({"gallery", "-q", dir + "/out", dir + "/src"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("is not a folder (a link is not followed)"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_empty(elsewhere));
  // A link planted at any name the gallery writes in OUTDIR is refused, never written through
  // nor replaced: the manifest and the index (status 3, as any output not written whole), the
  // journal (status 2, before anything is rendered), and a show's folder (its record says why).
  fs::remove(dir + "/out/shows");
  r = run_winshow({"gallery", "-q", dir + "/out", dir + "/src"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string id = field(read_file(dir + "/out/manifest.jsonl"), "id");
  ASSERT_EQ(id.size(), 16u);
  struct Planted {
    std::string name;
    bool folder;  // the link names a folder
    int status;
  } planted[] = {
      {"manifest.jsonl", false, 3},
      {"index.html", false, 3},
      {".journal.jsonl", false, 2},
      {"shows/" + id, true, 7},
  };
  for (const Planted& p : planted) {
    SCOPED_TRACE(p.name);
    const std::string victim = make_temp_dir();
    const std::string target = p.folder ? victim : victim + "/victim";
    if (!p.folder) write_file(target, "keep");
    const std::string at = dir + "/out/" + p.name;
    const std::string kept = at + ".kept";
    std::error_code none;
    fs::rename(at, kept, none);  // what was there, if anything, put back afterwards
    if (p.folder) fs::create_directory_symlink(target, at);
    else fs::create_symlink(target, at);
    r = run_winshow({"gallery", "-q", dir + "/out", dir + "/src"});
    EXPECT_EQ(r.status, p.status) << r.err;
    const std::string said = p.folder ? read_file(dir + "/out/manifest.jsonl") : r.err;
    EXPECT_NE(said.find("a symbolic link is in the way"), std::string::npos) << said;
    EXPECT_TRUE(fs::is_symlink(at));
    if (p.folder) {
      EXPECT_TRUE(fs::is_empty(victim));
      EXPECT_EQ(field(read_file(dir + "/out/manifest.jsonl"), "status"), "failed");
    } else {
      EXPECT_EQ(file_names_in(victim), std::set<std::string>{"victim"});
      EXPECT_EQ(read_file(target), "keep");
    }
    fs::remove(at);
    if (!none) fs::rename(kept, at);
  }
  // Nothing of the refused runs is left behind, and the next run is whole again.
  r = run_winshow({"gallery", "-q", dir + "/out", dir + "/src"});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const auto& e : fs::directory_iterator(dir + "/out"))
    EXPECT_TRUE(e.path().filename() == "shows" || e.path().filename() == "manifest.jsonl" ||
                e.path().filename() == "index.html")
        << e.path();
}

// A gallery on another display renders its shows on it: the record names it, and the pictures
// are the ones winshow draws of the show on that display (not those of the EGA).
TEST(GalleryDisplay, EveryShowIsRenderedOnTheDisplayAsked) {
  const std::string dir = make_temp_dir(), out = dir + "/out";
  fs::create_directories(dir + "/src/A");
  write_file(dir + "/src/A/INSTALL.WIN", script(3));
  const RunResult r = run_winshow({"gallery", "-q", "--display", "mono", out, dir + "/src"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string rec = read_file(out + "/manifest.jsonl");
  EXPECT_EQ(field(rec, "options").rfind("--display mono", 0), 0u) << rec;
  std::string error;
  const RgbPicture rendered = read_png_file(out + "/shows/" + field(rec, "id") + "/pauses/0001.png", error);
  ASSERT_EQ(error, "");
  for (const char* display : {"mono", "ega"}) {
    const std::string pictures = dir + "/" + display;
    const RunResult alone = run_winshow({"--headless", "--display", display, "--png", pictures, "-C", dir + "/src/A"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    const RgbPicture drawn = read_png_file(pictures + "/0001.png", error);
    ASSERT_EQ(error, "");
    if (display == std::string("mono")) EXPECT_EQ(picture_differences(drawn, rendered), "");
    else EXPECT_NE(picture_differences(drawn, rendered), "");
  }
}

// The index tells each show's pauses in words that fit the count.
TEST(GalleryIndex, EachShowsPausesAreCountedInWordsThatFit) {
  const std::string dir = make_temp_dir(), out = dir + "/out";
  const std::pair<const char*, const char*> shows[] = {
      {"ONE", "B \xB1,1,7\r\nP 2\r\n"}, {"TWO", "B \xB1,1,7\r\nP 2\r\nP 3\r\n"}};
  for (const auto& [name, text] : shows) {
    fs::create_directories(dir + "/src/" + name);
    write_file(dir + "/src/" + name + "/INSTALL.WIN", text);
  }
  const RunResult r = run_winshow({"gallery", "-q", out, dir + "/src"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string index = read_file(out + "/index.html");
  for (const char* said : {"ONE</p>\n<p>1 pause, ", "TWO</p>\n<p>2 pauses, "})
    EXPECT_NE(index.find(said), std::string::npos) << said << "\n" << index;
}

// The processes that PID started and has not yet waited for, as the kernel lists them.
std::vector<pid_t> children_of(pid_t pid) {
  std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> out;
  for (pid_t child; list >> child;) out.push_back(child);
  return out;
}

TEST(GalleryWorkers, AWorkerThatEndsCostsOnlyTheShowItHadAndAnotherTakesItsPlace) {
  const std::string dir = make_temp_dir(), out = dir + "/out";
  const int shows = 40;
  for (int i = 0; i < shows; ++i) {
    fs::create_directories(dir + "/src/S" + std::to_string(i));
    write_file(dir + "/src/S" + std::to_string(i) + "/INSTALL.WIN", script(i));
  }
  const pid_t gallery = fork();
  ASSERT_GE(gallery, 0);
  if (gallery == 0) {
    execl(WINSHOW_BINARY, "winshow", "gallery", "-q", "-j", "1", out.c_str(), (dir + "/src").c_str(), nullptr);
    _exit(127);
  }
  // A few shows in, the one worker is killed.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (lines_of(read_file(out + "/.journal.jsonl")).size() < 3 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::vector<pid_t> workers = children_of(gallery);
  ASSERT_EQ(workers.size(), 1u);
  kill(workers[0], SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(gallery, &status, 0), gallery);
  ASSERT_TRUE(WIFEXITED(status));
  const std::vector<std::string> records = lines_of(read_file(out + "/manifest.jsonl"));
  ASSERT_EQ(records.size(), size_t(shows));
  int failed = 0;
  for (const std::string& rec : records) {
    if (field(rec, "status") == "rendered") continue;
    ++failed;
    EXPECT_EQ(field(rec, "status"), "failed") << rec;
    EXPECT_NE(rec.find("its worker ended by signal 9"), std::string::npos) << rec;
  }
  EXPECT_LE(failed, 1);  // none when it was killed between two shows
  EXPECT_EQ(WEXITSTATUS(status), failed ? 7 : 0);
  // Nothing of the killed worker is left in OUTDIR, and the next run renders only what failed.
  RunResult again = run_winshow({"gallery", "-j", "1", out, dir + "/src"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("winshow: gallery: " + std::to_string(failed) + " rendered, " +
                           std::to_string(shows - failed) + " as they were, 0 not rendered"),
            std::string::npos)
      << again.err;
  for (const auto& e : fs::directory_iterator(out))
    EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
}

// --timeout is wall time: a show's rendering still running after it is stopped, and the show's
// record says so; the other shows are rendered all the same. A show's clock is a virtual one (a
// long pause costs nothing), so the slow show is one of heavy drawing: a full-size window moved
// to and fro on every line, each move a full screen of GIF frames on CGA (seconds of work).
TEST(GalleryWorkers, AShowLongerThanTheTimeoutIsStoppedAndTheOthersAreRendered) {
  const std::string dir = make_temp_dir(), out = dir + "/out";
  for (int i = 0; i < 3; ++i) {
    fs::create_directories(dir + "/src/S" + std::to_string(i));
    write_file(dir + "/src/S" + std::to_string(i) + "/INSTALL.WIN", script(i));
  }
  std::string slow = "OA 1000,1,1,76,20,1,15,2,14,0,0\r\n";
  for (int i = 0; i < 998; ++i) slow += i % 2 ? "MA 1,2\r\n" : "MA 2,1\r\n";
  fs::create_directories(dir + "/src/SLOW");
  write_file(dir + "/src/SLOW/INSTALL.WIN", slow);
  const RunResult r =
      run_winshow({"gallery", "-q", "-j", "2", "--display", "cga", "--timeout", "1", out, dir + "/src"});
  EXPECT_EQ(r.status, 7) << r.err;  // a show was not rendered
  const std::vector<std::string> records = lines_of(read_file(out + "/manifest.jsonl"));
  ASSERT_EQ(records.size(), 4u) << r.err;
  int rendered = 0;
  for (const std::string& rec : records) {
    SCOPED_TRACE(rec);
    if (field(rec, "path") == "SLOW") {
      EXPECT_EQ(field(rec, "status"), "failed");
      EXPECT_EQ(field(rec, "why"), "its rendering took more than 1 s and was stopped");
      // Nothing of what it was writing is left, not even under a temporary name.
      const std::string folder = out + "/shows/" + field(rec, "id");
      EXPECT_FALSE(fs::exists(folder + "/show.gif")) << "a GIF cut short";
      if (fs::exists(folder))
        for (const auto& e : fs::recursive_directory_iterator(folder))
          EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
      continue;
    }
    EXPECT_EQ(field(rec, "status"), "rendered");
    EXPECT_EQ(field(rec, "pauses"), "2");
    EXPECT_EQ(field(rec, "options").rfind("--display cga", 0), 0u);
    ++rendered;
    for (const char* f : {"/show.gif", "/show.cast", "/check.txt", "/pauses/0002.png"})
      EXPECT_GT(fs::file_size(out + "/shows/" + field(rec, "id") + f), 0u) << f;
  }
  EXPECT_EQ(rendered, 3);
}
