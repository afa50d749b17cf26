// Nothing lost, nobody let in: what winshow writes is whole or absent, never the show's own files,
// never through a link someone planted, and a failed write is a failure with its message.
//
// The full disk is a real one: a tmpfs of a few pages mounted for the test (as root; the tests
// say why they skip otherwise), and /dev/full and a closed pipe for standard output. The planted
// links are made by another user (a uid of its own, through setpriv) in a shared folder that user
// owns, as on a machine where someone else can write to the output folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/cast_replay.h"
#include "support/make_sources.h"
#include "support/pictures.h"
#include "support/run_winshow.h"

namespace fs = std::filesystem;

namespace {
using Args = std::vector<std::string>;

// A tmpfs of SIZE bytes mounted on a fresh folder for the life of the object; mounted() is false
// (with the reason) where the test may not mount one.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& size) : dir_(make_temp_dir()) {
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0) mounted_ = true;
    else why_ = std::string("cannot mount a small tmpfs (") + std::strerror(errno) + "); run as root";
  }
  ~SmallDisk() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_, why_;
  bool mounted_ = false;
};

#define SKIP_WITHOUT_SMALL_DISK(disk) \
  if (!(disk).mounted()) GTEST_SKIP() << (disk).why()

// A show of PAUSES screens, each a window of text of its own, hard to compress.
std::string busy_show(int pauses) {
  std::string script;
  unsigned seed = 12345;
  const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int k = 0; k < pauses; ++k) {
    script += "OA 0," + std::to_string(k % 5) + "," + std::to_string(k % 7) + ",70,20," +
              std::to_string(k % 8) + ",15,1,14,0,0\n";
    for (int row = 1; row < 17; ++row) {
      std::string text;
      for (int i = 0; i < 60; ++i) text += char(0x21 + next() % 0x5E);
      script += "LAL " + std::to_string(row) + ",2," + text + "\n";
    }
    script += "P 2\n";  // a second and a half: every screen is a frame of the GIF
  }
  return script;
}

std::string show_dir(const std::string& script) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/install.win", script);
  return dir;
}

// What DIR holds that is not a whole file: names of temporary files left behind, and files that
// do not read back as what their name says; empty when every file is whole.
std::string broken_files(const std::string& dir) {
  std::string broken;
  for (const std::string& name : file_names_in(dir)) {
    const std::string path = dir + "/" + name;
    if (fs::is_symlink(path)) continue;  // not winshow's
    std::string error;
    if (name[0] == '.') error = "a temporary file was left";
    else if (name.ends_with(".bin") && fs::file_size(path) != 4000) error = "a dump cut short";
    else if (name.ends_with(".png")) read_png_file(path, error);
    else if (name.ends_with(".gif")) read_gif_file(path, error);
    else if (name.ends_with(".cast")) error = parse_cast(read_file(path)).error;
    if (!error.empty()) broken += name + ": " + error + "\n";
  }
  return broken;
}

// Runs winshow with standard output on FD (closed here afterwards).
RunResult run_with_stdout(const Args& args, int fd) {
  RunSetup setup;
  setup.stdout_fd = fd;
  RunResult r = run_winshow_with(args, setup);
  close(fd);
  return r;
}

// The uid of the other user of the planted links: a user with no name, who owns nothing else.
constexpr int other_uid = 54321;

// A third user, who owns nothing at all.
constexpr int third_uid = 65534;

// Runs the shell command COMMAND as the user UID; true when it succeeded.
bool as_user(int uid, const std::string& command) {
  const std::string line = "setpriv --reuid=" + std::to_string(uid) + " --regid=" +
                           std::to_string(uid) + " --clear-groups sh -c '" + command + "'";
  return std::system(line.c_str()) == 0;
}

// Runs the shell command COMMAND as the other user; true when it succeeded.
bool as_other_user(const std::string& command) { return as_user(other_uid, command); }

// A folder of the other user that everyone may write to (0777, as a shared folder is); empty
// with WHY when the test cannot make one (not root, no setpriv).
std::string shared_folder(std::string& why) {
  const std::string dir = make_temp_dir() + "/shared";
  fs::create_directories(dir);
  chmod(fs::path(dir).parent_path().c_str(), 0755);
  if (chown(dir.c_str(), other_uid, other_uid) != 0 || chmod(dir.c_str(), 0777) != 0) {
    why = std::string("cannot give a folder to another user: ") + std::strerror(errno);
    return {};
  }
  if (!as_other_user("test -w " + dir)) {
    why = "setpriv cannot run a command as another user";
    return {};
  }
  return dir;
}
}  // namespace

TEST(SafeFiles, AnOutputThatIsTheShowsOwnFileIsRefusedTouchingNothing) {
  // Before: the script was truncated (or install.exe overwritten) and the run ended with 0. An
  // output under the name of one of them in another case was written beside it, and the next
  // play found it as the show's own file (names are looked up exact, then without regard to case).
  struct Case {
    const char* what;
    std::string option, path;  // SHOW stands for the show's folder
    const char* own;
    std::string script = "install.win", installer = "install.exe";  // as the folder stores them
    bool same_file = true;  // the show's own file itself; else a name it would be taken for
  };
  const Case cases[] = {
      {"the script as the cast", "--record", "SHOW/install.win", "install.win"},
      {"the installer as the GIF", "--gif", "SHOW/install.exe", "install.exe"},
      {"the script by another path", "--gif", "SHOW/../SHOW_NAME/install.win", "install.win"},
      {"the script through a link", "--record", "SHOW/link.cast", "install.win"},
      {"the script by a second name", "--record", "SHOW/hard.cast", "install.win"},
      {"the script stored in capitals", "--gif", "SHOW/INSTALL.WIN", "install.win", "INSTALL.WIN"},
      {"the script in another case", "--gif", "SHOW/install.win", "install.win", "INSTALL.WIN", "install.exe", false},
      {"the installer in another case", "--record", "SHOW/install.exe", "install.exe", "install.win", "INSTALL.EXE", false},
      {"the page in mixed case", "--html", "SHOW/Install.Win", "install.win", "install.win", "install.exe", false},
      {"an installer the folder lacks", "--gif", "SHOW/INSTALL.EXE", "install.exe", "install.win", "", false},
      {"another case by another path", "--record", "SHOW/../SHOW_NAME/Install.Exe", "install.exe", "install.win", "", false},
  };
  for (const Case& c : cases) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/" + c.script, "B #,1,14\nP 0\n");
    if (!c.installer.empty()) {
      write_file(dir + "/" + c.installer, "#!/bin/sh\necho installed\n");
      chmod((dir + "/" + c.installer).c_str(), 0755);
    }
    symlink((dir + "/" + c.script).c_str(), (dir + "/link.cast").c_str());
    link((dir + "/" + c.script).c_str(), (dir + "/hard.cast").c_str());
    const auto before = files_in(dir);
    std::string path = c.path;
    path.replace(path.find("SHOW"), 4, dir);
    if (path.find("SHOW_NAME") != std::string::npos)
      path.replace(path.find("SHOW_NAME"), 9, fs::path(dir).filename().string());
    const RunResult r =
        run_winshow({"--headless", "-C", dir, "--dump", dir + "/dumps", c.option, path});
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_EQ(r.err, "winshow: " + c.option + " " + path +
                         (c.same_file ? std::string(" is the show's own ") + c.own + ", which it would destroy"
                                      : std::string(" would be taken for the show's own ") + c.own +
                                            " (its names are found without regard to case)") +
                         "; choose another name\n")
        << c.what;
    EXPECT_EQ(files_in(dir), before) << c.what << ": something was touched";
  }
  // Beside the show's files under names of their own, in another folder under the show's names,
  // and beside an archive that holds the show (whose files are not this machine's), outputs are
  // written.
  const std::string dir = make_temp_dir(), out = make_temp_dir();
  write_file(dir + "/INSTALL.WIN", "B #,1,14\nP 0\n");
  const RunResult beside = run_winshow({"--headless", "-C", dir, "--gif", dir + "/install.gif", "--record",
                                        out + "/install.win"});
  EXPECT_EQ(beside.status, 0) << beside.err;
  EXPECT_EQ(file_names_in(dir), (std::set<std::string>{"INSTALL.WIN", "install.gif"}));
  EXPECT_EQ(file_names_in(out), std::set<std::string>{"install.win"});
  const std::string packed = make_temp_dir();
  ASSERT_TRUE(make_archive(dir, packed + "/show.zip", "zip"));
  const RunResult zipped = run_winshow({"--headless", packed + "/show.zip", "--gif", packed + "/INSTALL.WIN"});
  EXPECT_EQ(zipped.status, 0) << zipped.err;
  EXPECT_EQ(file_names_in(packed), (std::set<std::string>{"INSTALL.WIN", "show.zip"}));
}

TEST(SafeFiles, AnOutputThatIsTheImageOrArchiveTheShowIsReadFromIsRefusedTouchingNothing) {
  // Before: the archive or image was replaced by the output and the run ended with 0.
  struct Case {
    const char* what;
    const char* source;  // in the work folder: "show.zip", "show.img", or a zip named as a PNG
    Args output;         // SOURCE stands for the source's path, WORK for the work folder
    const char* verb;    // how the message says it
  };
  const Case cases[] = {
      {"the zip as the GIF", "show.zip", {"--gif", "SOURCE"}, " would destroy "},
      {"the zip as the cast, by another path", "show.zip", {"--record", "WORK/./show.zip"}, " would destroy "},
      {"the floppy image as the page", "show.img", {"--html", "SOURCE"}, " would destroy "},
      {"the zip through a link", "show.zip", {"--gif", "WORK/link.gif"}, " would destroy "},
      {"a zip named as the PNG of the end", "exit.png", {"--png", "WORK"}, " would write over "},
  };
  for (const Case& c : cases) {
    const std::string work = make_temp_dir();
    const std::string from = make_temp_dir();
    write_file(from + "/INSTALL.WIN", "B #,1,14\nP 0\n");
    const std::string source = work + "/" + c.source;
    if (std::string(c.source) == "show.img") ASSERT_TRUE(make_floppy_image(from, source, 1440));
    else ASSERT_TRUE(make_archive(from, source, "zip"));
    symlink(source.c_str(), (work + "/link.gif").c_str());
    const auto before = files_in(work);
    const auto place = [&](std::string word) {
      if (const size_t at = word.find("SOURCE"); at != std::string::npos) word.replace(at, 6, source);
      if (const size_t at = word.find("WORK"); at != std::string::npos) word.replace(at, 4, work);
      return word;
    };
    // Picked with SOURCE:PATH too: the file is the same.
    for (const std::string& named : {source, source + ":"}) {
      Args args{"--headless", "-C", named};
      for (const std::string& word : c.output) args.push_back(place(word));
      const RunResult r = run_winshow(args);
      EXPECT_EQ(r.status, 2) << c.what << " " << named;
      EXPECT_EQ(r.err, "winshow: " + args[3] + " " + args[4] + c.verb + source +
                           ", which the show is read from; choose another name\n")
          << c.what << " " << named;
      EXPECT_EQ(files_in(work), before) << c.what << ": something was touched";
    }
  }
  // Outputs beside the source, under names of their own, are written.
  const std::string work = make_temp_dir(), from = make_temp_dir();
  write_file(from + "/INSTALL.WIN", "B #,1,14\nP 0\n");
  ASSERT_TRUE(make_archive(from, work + "/show.zip", "zip"));
  const RunResult r = run_winshow({"--headless", "-C", work + "/show.zip", "--gif", work + "/show.gif",
                                   "--png", work});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(work + "/show.gif") && fs::exists(work + "/exit.png"));
}

TEST(SafeFiles, TwoOutputsOnOneFileAreRefusedBeforeAnythingIsWritten) {
  // Before: the one written last replaced the other, and the run ended with 0.
  struct Case {
    const char* what;
    Args args;  // OUT stands for the output folder
    const char* refused;  // the option and path named first in the message
    const char* other;    // what writes it as well
  };
  const Case cases[] = {
      {"the cast as the PNG of the end", {"--record", "OUT/exit.png", "--png", "OUT"}, "--record OUT/exit.png", "--png OUT"},
      {"the GIF as a pause's PNG", {"--png", "OUT/", "--gif", "OUT/0003.png"}, "--gif OUT/0003.png", "--png OUT/"},
      {"the cast and the GIF on one name", {"--record", "OUT/a", "--gif", "OUT/./a"}, "--record OUT/a", "--gif OUT/./a"},
      {"the cast as the status of the dump", {"--dump", "OUT/d", "--record", "OUT/d/exit.txt"}, "--record OUT/d/exit.txt", "--dump OUT/d"},
      {"the GIF as a dump, by another path", {"--dump", "OUT", "--gif", "OUT/../OUT_NAME/0001.bin"}, "--gif OUT/../OUT_NAME/0001.bin", "--dump OUT"},
  };
  const std::string show = show_dir("B #,1,14\nOA 0,2,2,20,5,1,15,1,14,0,0\nP 0\nP 0\nP 0\n");
  for (const Case& c : cases) {
    const std::string out = make_temp_dir();
    const auto place = [&](std::string word) {
      if (const size_t at = word.find("OUT_NAME"); at != std::string::npos)
        word.replace(at, 8, fs::path(out).filename().string());
      if (const size_t at = word.find("OUT"); at != std::string::npos) word.replace(at, 3, out);
      return word;
    };
    Args args{"--headless", "-C", show, "--keys", "1=a,2=b,3=c"};
    for (const std::string& word : c.args) args.push_back(place(word));
    const RunResult r = run_winshow(args);
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_EQ(r.err, "winshow: " + place(c.refused) + " is a file that " + place(c.other) +
                         " writes as well, and one would replace the other; choose another name\n")
        << c.what;
    EXPECT_TRUE(file_names_in(out).empty()) << c.what << ": something was written";
  }
  // Outputs side by side in one folder, under names of their own, are no clash; nor is a device
  // that two of them write to.
  EXPECT_EQ(run_winshow({"--headless", "-C", show, "--keys", "1=a,2=b,3=c", "--record", "/dev/null", "--gif",
                         "/dev/null"}).status, 0);
  const std::string out = make_temp_dir();
  const RunResult r = run_winshow({"--headless", "-C", show, "--keys", "1=a,2=b,3=c", "--png", out, "--dump", out,
                                   "--record", out + "/show.cast", "--gif", out + "/show.gif"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(broken_files(out), "");
  for (const char* name : {"exit.png", "exit.bin", "exit.txt", "show.cast", "show.gif", "0003.png", "0003.bin"})
    EXPECT_TRUE(fs::exists(out + "/" + name)) << name;
}

TEST(SafeFiles, AFailedWriteToStandardOutputIsAFailureWithItsMessage) {
  // Before: every one of these exited 0 with nothing said (or was ended by SIGPIPE unseen).
  const std::string show = show_dir("B #,1,14\nOA 0,2,2,20,5,1,15,1,14,0,0\nP 0\n");
  // A bad handle (page 7): the report goes to standard output.
  const std::string bad = show_dir("OA 7,2,2,10,2,1,15,1,14,0,0\nLAC 1,x\nP 0\n");
  const std::string text = make_temp_dir() + "/show.txt";
  write_file(text, "B \xb1,1,14\nLAC 1,\xc9\xcd\xbb\n");
  const Args commands[] = {
      {"--convert-to", "utf-8", show + "/install.win"},
      {"--convert-to", "cp437", text},
      {"--check", "-C", show},
      {"--help"},
      {"--version"},
      {"--headless", "-C", bad},
  };
  for (const Args& args : commands) {
    const RunResult full = run_with_stdout(args, open("/dev/full", O_WRONLY));
    EXPECT_EQ(full.status, 3) << args[0] << " to /dev/full";
    EXPECT_NE(full.err.find("winshow: cannot write to standard output: No space left on device\n"),
              std::string::npos)
        << args[0] << ": " << full.err;
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    close(p[0]);  // nobody reads
    const RunResult closed = run_with_stdout(args, p[1]);
    EXPECT_EQ(closed.signal, 0) << args[0] << " was ended by a signal, unseen";
    EXPECT_EQ(closed.status, 3) << args[0] << " to a closed pipe";
    EXPECT_NE(closed.err.find("winshow: cannot write to standard output: Broken pipe\n"),
              std::string::npos)
        << args[0] << ": " << closed.err;
  }
}

TEST(SafeFiles, ARecordingIntoAClosedPipeIsAFailedWriteWhileASentSigpipeStillEnds) {
  // Before: the SIGPIPE of the failed write ended the run (status 141) instead of status 3.
  const std::string show = show_dir(busy_show(4));  // written to the pipe while the show plays
  for (const char* option : {"--record", "--gif"}) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    close(p[0]);  // the reader is gone, as after `| head -c 10`
    const RunResult r = run_with_stdout({"--headless", "-C", show, option, "-"}, p[1]);
    EXPECT_EQ(r.signal, 0) << option << " - was ended by a signal";
    EXPECT_EQ(r.status, 3) << option << ": " << r.err;
    EXPECT_NE(r.err.find("winshow: cannot write -: Broken pipe\n"), std::string::npos) << option << ": " << r.err;
  }
  // A SIGPIPE that another process sends (here the installer, to winshow) is no failed write:
  // it still ends the run by that signal, the exit dump written first.
  const std::string sent = show_dir("B #,1,14\nP 0\n*\nP 0\n");
  write_file(sent + "/install.exe", "#!/bin/sh\nkill -PIPE $PPID\nsleep 5\n");
  chmod((sent + "/install.exe").c_str(), 0755);
  const std::string dumps = make_temp_dir();
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);
  const RunResult r = run_with_stdout({"--headless", "-C", sent, "--dump", dumps, "--record", "-"}, p[1]);
  EXPECT_EQ(r.signal, SIGPIPE) << r.status << ": " << r.err;
  EXPECT_EQ(read_file(dumps + "/exit.txt"), "141\n");
}

TEST(SafeFiles, AConversionOntoAFullDiskFails) {
  // Before: a truncated file and status 0 (the README's editing round trip goes through it).
  SmallDisk disk("16k");
  SKIP_WITHOUT_SMALL_DISK(disk);
  const std::string big = show_dir(busy_show(30)) + "/install.win";  // about 35 KB
  const int out = open((disk.dir() + "/show.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const RunResult r = run_with_stdout({"--convert-to", "utf-8", big}, out);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "winshow: cannot write to standard output: No space left on device\n");
}

TEST(SafeFiles, OutputsOnAFullDiskAreWholeOrAbsentAndTheRunFails) {
  // Before: partial or empty files and status 0 (--record, --gif, --png); empty dumps with 3.
  const std::string show = show_dir(busy_show(30));
  struct Case {
    const char* what;
    Args option;  // DISK stands for the small disk
    std::string told;
  };
  const Case cases[] = {
      {"the cast", {"--record", "DISK/show.cast"}, "winshow: cannot write DISK/show.cast: No space left on device"},
      {"the GIF", {"--gif", "DISK/show.gif"}, "winshow: cannot write DISK/show.gif: No space left on device"},
      {"the pictures", {"--png", "DISK"}, "winshow: cannot write DISK/0"},
      {"the dumps", {"--dump", "DISK"}, "winshow: cannot write dump file DISK/0"},
  };
  for (const Case& c : cases) {
    SmallDisk disk("16k");
    SKIP_WITHOUT_SMALL_DISK(disk);
    Args args = {"--headless", "-C", show};
    for (std::string a : c.option) {
      if (a.find("DISK") != std::string::npos) a.replace(a.find("DISK"), 4, disk.dir());
      args.push_back(a);
    }
    const RunResult r = run_winshow(args);
    std::string told = c.told;
    told.replace(told.find("DISK"), 4, disk.dir());
    EXPECT_EQ(r.status, 3) << c.what;
    EXPECT_EQ(r.err.rfind(told, 0), 0u) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(broken_files(disk.dir()), "") << c.what;
  }
}

TEST(SafeFiles, ALinkPlantedInASharedOutputFolderIsNeverFollowed) {
  // Before: the root-owned file the link pointed at was overwritten by a picture, a dump, a cast
  // or a GIF.
  std::string why;
  const std::string probe = shared_folder(why);
  if (probe.empty()) GTEST_SKIP() << why;
  const std::string show = show_dir("B #,1,14\nP 0\n");
  struct Case {
    const char* what;
    Args option;        // SHARED stands for the other user's folder
    const char* name;   // the name the link takes
    int status;         // 2: refused before the show; 3: told when the file was to be written
  };
  const Case cases[] = {
      {"a picture", {"--png", "SHARED"}, "exit.png", 3},
      {"a dump", {"--dump", "SHARED"}, "exit.bin", 3},
      {"the cast", {"--record", "SHARED/show.cast"}, "show.cast", 2},
      {"the GIF", {"--gif", "SHARED/show.gif"}, "show.gif", 2},
  };
  for (const Case& c : cases) {
    const std::string shared = shared_folder(why);
    const std::string victim = make_temp_dir() + "/secret";
    write_file(victim, "root's own\n");
    chmod(victim.c_str(), 0600);
    ASSERT_TRUE(as_other_user("ln -s " + victim + " " + shared + "/" + c.name)) << c.what;
    Args args = {"--headless", "-C", show};
    for (std::string a : c.option) {
      if (a.find("SHARED") != std::string::npos) a.replace(a.find("SHARED"), 6, shared);
      args.push_back(a);
    }
    const RunResult r = run_winshow(args);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    EXPECT_EQ(read_file(victim), "root's own\n") << c.what << ": the link was followed";
    EXPECT_NE(r.err.find(shared + "/" + c.name), std::string::npos) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find("a symbolic link is in the way"), std::string::npos) << c.what << ": " << r.err;
    EXPECT_TRUE(fs::is_symlink(shared + "/" + c.name)) << c.what << ": the link was removed";
    EXPECT_EQ(broken_files(shared), "") << c.what;
  }
}

TEST(SafeFiles, ALinkOnTheWayToAnOutputFolderIsFollowedOnlyWhenItsOwnerMayBeTrusted) {
  // Before: every link here was followed, and the outputs replaced files in its target (root's
  // own folder). Now a link is followed only when it is the user's own or the link of the
  // owner of the folder that holds it (the kernel's rule for shared folders, in every folder);
  // the output folder itself, a folder above it and the gallery's OUTDIR alike.
  std::string why;
  if (shared_folder(why).empty()) GTEST_SKIP() << why;
  const std::string show = show_dir("B #,1,14\nP 0\n");
  const std::string sources = make_temp_dir();
  fs::create_directories(sources + "/A");
  write_file(sources + "/A/INSTALL.WIN", "B #,1,14\nP 0\n");
  struct Case {
    const char* what;
    bool root_holds;  // the folder that holds the link is root's (0777, as /tmp is), else the other user's
    int link_owner;
    const char* below;  // what the outputs are named below the link
    bool followed;
  };
  const Case cases[] = {
      {"a third user's link in another user's shared folder", false, third_uid, "", false},
      {"another user's link in root's shared folder", true, other_uid, "", false},
      {"another user's link on the way to the folder", true, other_uid, "/pics", false},
      {"root's own link in another user's shared folder", false, 0, "", true},
      {"the folder owner's link in its own folder", false, other_uid, "", true},
  };
  struct Output {
    const char* what;
    Args args;            // OUT stands for the output folder through the link
    const char* written;  // a file it writes there
    bool file;            // the output named is that file (the message names the link apart)
  };
  const Output outputs[] = {
      {"--png", {"--headless", "-C", show, "--png", "OUT"}, "exit.png", false},
      {"--dump", {"--headless", "-C", show, "--dump", "OUT"}, "exit.bin", false},
      {"--record", {"--headless", "-C", show, "--record", "OUT/show.cast"}, "show.cast", true},
      {"--gif", {"--headless", "-C", show, "--gif", "OUT/show.gif"}, "show.gif", true},
      {"the gallery", {"gallery", "-q", "OUT", sources}, "manifest.jsonl", false},
  };
  for (const Case& c : cases) {
    for (const Output& o : outputs) {
      const std::string holder = c.root_holds ? make_temp_dir() + "/shared" : shared_folder(why);
      if (c.root_holds) {
        fs::create_directories(holder);
        chmod(fs::path(holder).parent_path().c_str(), 0755);
        chmod(holder.c_str(), 0777);
      }
      const std::string target = make_temp_dir() + "/roots";
      fs::create_directories(target);
      write_file(target + "/" + o.written, "root's own\n");
      const std::string link = holder + "/out";
      ASSERT_TRUE(as_user(c.link_owner, "ln -s " + target + " " + link)) << c.what;
      const std::string out = link + c.below;
      Args args;
      for (std::string a : o.args) {
        if (a.rfind("OUT", 0) == 0) a.replace(0, 3, out);
        args.push_back(a);
      }
      const RunResult r = run_winshow(args);
      const std::string where = std::string(c.what) + ", " + o.what + ": ";
      EXPECT_TRUE(fs::is_symlink(link)) << where << "the link was removed";
      if (c.followed) {
        EXPECT_EQ(r.status, 0) << where << r.err;
        EXPECT_NE(read_file(target + c.below + "/" + o.written), "root's own\n") << where << "not written";
        continue;
      }
      EXPECT_EQ(r.status, 2) << where << r.err;
      EXPECT_NE(r.err.find(out), std::string::npos) << where << r.err;
      const std::string at = *c.below || o.file ? " at " + link : "";
      EXPECT_NE(r.err.find("a symbolic link of another user is in the way" + at + " ("), std::string::npos)
          << where << r.err;
      EXPECT_EQ(files_in(target), (std::map<std::string, std::string>{{o.written, "root's own\n"}}))
          << where << "the link was followed";
    }
  }
  // A link of one's own whose target goes through a link someone else planted is refused there.
  const std::string holder = make_temp_dir() + "/shared";
  fs::create_directories(holder);
  chmod(fs::path(holder).parent_path().c_str(), 0755);
  chmod(holder.c_str(), 0777);
  const std::string target = make_temp_dir();
  ASSERT_TRUE(as_user(other_uid, "ln -s " + target + " " + holder + "/out"));
  const std::string mine = make_temp_dir() + "/mine";
  ASSERT_EQ(symlink((holder + "/out/pics").c_str(), mine.c_str()), 0);
  const RunResult r = run_winshow({"--headless", "-C", show, "--png", mine});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("a symbolic link of another user is in the way at " + holder + "/out ("), std::string::npos)
      << r.err;
  EXPECT_TRUE(file_names_in(target).empty()) << "the link was followed";
}

TEST(SafeFiles, ALinkPlantedWhileTheShowPlaysIsNotReplacedUnseen) {
  // The installer plays the other user: it plants links where the cast and the GIF are to go,
  // after they were opened. At the end they are refused, told, and nothing outside is written.
  std::string why;
  const std::string shared = shared_folder(why);
  if (shared.empty()) GTEST_SKIP() << why;
  const std::string victim = make_temp_dir() + "/secret";
  write_file(victim, "root's own\n");
  const std::string show = show_dir("B #,1,14\nP 0\n*\nB $,2,15\nP 0\n");
  write_file(show + "/install.exe", "#!/bin/sh\nln -s " + victim + " " + shared + "/show.cast\nln -s " +
                                        victim + " " + shared + "/show.gif\n");
  chmod((show + "/install.exe").c_str(), 0755);
  const RunResult r = run_winshow(
      {"--headless", "-C", show, "--record", shared + "/show.cast", "--gif", shared + "/show.gif"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(read_file(victim), "root's own\n");
  for (const char* name : {"show.cast", "show.gif"}) {
    EXPECT_NE(r.err.find("winshow: cannot write " + shared + "/" + name + ": a symbolic link is in the way"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::is_symlink(shared + "/" + name));
  }
  EXPECT_EQ(broken_files(shared), "");
}

TEST(SafeFiles, ThePageOfHtmlIsWrittenAsEveryOtherFile) {
  // Before: the page had a writer of its own. The show's own install.win named as the page was
  // replaced by the page, and so was a link planted at its name, both with status 0; /dev/full
  // was renamed over (run as root, the device became a regular file holding the page) with
  // status 0; a full disk ended with status 2, as a path that cannot be written at all does.
  const std::string show = show_dir("B #,1,14\nP 0\n");
  write_file(show + "/install.exe", "#!/bin/sh\necho installed\n");
  chmod((show + "/install.exe").c_str(), 0755);
  symlink((show + "/install.win").c_str(), (show + "/link.html").c_str());
  const std::pair<std::string, const char*> own_files[] = {
      {"install.win", "install.win"}, {"install.exe", "install.exe"}, {"link.html", "install.win"}};
  for (const auto& [name, own] : own_files) {
    const auto before = files_in(show);
    const std::string page = show + "/" + name;
    const RunResult r = run_winshow({"--html", page, "-C", show});
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_EQ(r.err, "winshow: --html " + page + " is the show's own " + own +
                         ", which it would destroy; choose another name\n")
        << name;
    EXPECT_EQ(files_in(show), before) << name << ": something was touched";
  }

  const RunResult full = run_winshow({"--html", "/dev/full", "-C", show});
  EXPECT_EQ(full.status, 3) << full.err;
  EXPECT_EQ(full.err, "winshow: cannot write /dev/full: No space left on device\n");
  SmallDisk disk("16k");
  SKIP_WITHOUT_SMALL_DISK(disk);
  const RunResult small = run_winshow({"--html", disk.dir() + "/page.html", "-C", show});
  EXPECT_EQ(small.status, 3) << small.err;
  EXPECT_EQ(small.err, "winshow: cannot write " + disk.dir() + "/page.html: No space left on device\n");
  EXPECT_EQ(file_names_in(disk.dir()), std::set<std::string>{}) << "a page or its temporary was left";

  std::string why;
  const std::string shared = shared_folder(why);
  if (shared.empty()) GTEST_SKIP() << why;
  const std::string victim = make_temp_dir() + "/secret";
  write_file(victim, "root's own\n");
  chmod(victim.c_str(), 0600);
  ASSERT_TRUE(as_other_user("ln -s " + victim + " " + shared + "/page.html"));
  const RunResult r = run_winshow({"--html", shared + "/page.html", "-C", show});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err.rfind("winshow: cannot write " + shared + "/page.html: a symbolic link is in the way", 0), 0u)
      << r.err;
  EXPECT_EQ(read_file(victim), "root's own\n") << "the link was followed";
  EXPECT_TRUE(fs::is_symlink(shared + "/page.html")) << "the link was removed";
  EXPECT_EQ(file_names_in(shared), (std::set<std::string>{"page.html"}));
}

TEST(SafeFiles, ArgumentBytesReachStandardErrorEscaped) {
  // Before: the escape sequence of each argument went to the terminal as it was.
  const std::string red = "\x1b[31mred";
  const std::string shown = "\\x1B[31mred";
  const std::string scratch = make_temp_dir();
  const std::string odd_dir = scratch + "/" + red;  // a folder with no install.win
  fs::create_directories(odd_dir);
  const std::string show = show_dir("P 0\n");
  const Args cases[] = {
      {"--encoding", red},
      {"--display", red + "\x9b"},
      {"--convert-to", red, "x"},
      {"--dos-memory", red},
      {"--from-pause", red},
      {"--keys", "1=" + red},
      {"--keys", red},
      {"--screen", scratch + "/" + red},
      {"-C", scratch + "/none" + red},
      {"--headless", "-C", show, red},
      {"--convert-to", "utf-8", scratch + "/" + red},
      {"--headless", "-C", odd_dir},
      {"--check", "-C", odd_dir},
      {"--headless", "-C", show, "--record", scratch + "/none/" + red},
      {"--headless", "-C", show, "--dump", "/dev/null/" + red},
      {"--headless", "-C", show, "--png", "/dev/null/" + red + "\x9b"},
  };
  for (const Args& args : cases) {
    const RunResult r = run_winshow(args);
    EXPECT_NE(r.err, "") << args[0];
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << args[0] << ": " << r.err;
    EXPECT_EQ(r.err.find('\x9b'), std::string::npos) << args[0] << ": " << r.err;
    EXPECT_NE(r.err.find(shown), std::string::npos) << args[0] << ": " << r.err;
  }
}

TEST(SafeFiles, AHugeFileIsConvertedInPiecesAndAHugeScreenRefusedUnread) {
  // Before: a 1 GB file took 2.1 GB, and under a 3 GB limit the run aborted on std::bad_alloc.
  const std::string dir = make_temp_dir();
  const std::string huge = dir + "/huge.win";
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers reserve terabytes of address space, and check every byte converted: their
  // tree bounds the memory instead of the address space, on a file of 64 MiB, which held whole
  // would take more than the bound twice over.
  const unsigned long long limit = 0;
  const long most_kb = 100 * 1024;
  const off_t size = off_t(64) << 20;
  // What is freed is held back by the sanitizer for a while (its quarantine): a small one, so
  // that the memory measured is what the program holds.
  const std::string asan_options = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  setenv("ASAN_OPTIONS", (asan_options + (asan_options.empty() ? "" : ":") + "quarantine_size_mb=8").c_str(), 1);
#else
  const unsigned long long limit = 3ull << 30;
  const long most_kb = 64 * 1024;
  const off_t size = off_t(1) << 30;
#endif
  {
    const int fd = open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(ftruncate(fd, size), 0);  // a sparse file of zero bytes
    close(fd);
  }
  for (const char* to : {"utf-8", "cp437"}) {
    RunSetup setup;
    setup.stdout_fd = open("/dev/null", O_WRONLY);
    setup.address_limit = limit;
  setup.own_memory = true;
    const RunResult r = run_winshow_with({"--convert-to", to, huge}, setup);
    close(setup.stdout_fd);
    EXPECT_EQ(r.signal, 0) << to;
    EXPECT_EQ(r.status, 0) << to << ": " << r.err;
    EXPECT_EQ(r.err, "") << to;
    EXPECT_GT(r.max_rss_kb, 0) << to << ": no peak was measured";
    EXPECT_LT(r.max_rss_kb, most_kb) << to << ": the file was held whole";
  }
  RunSetup setup;
  setup.address_limit = limit;
  setup.own_memory = true;
  const RunResult screen = run_winshow_with({"--headless", "--screen", huge, "-C", dir}, setup);
  EXPECT_EQ(screen.status, 2);
  EXPECT_EQ(screen.err, "winshow: --screen file '" + huge + "' holds " + std::to_string(size) +
                            " bytes, not 4000 (try --help)\n");
  EXPECT_GT(screen.max_rss_kb, 0);
  EXPECT_LT(screen.max_rss_kb, most_kb);
}
