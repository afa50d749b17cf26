// SOURCE:PATH resolved to the place of a show, and walking sources for their shows: folders,
// images and archives, nested ones, several shows, and what cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/system/source.h"
#include "support/make_sources.h"
#include "support/run_winshow.h"

namespace {
namespace fs = std::filesystem;

// A collection: ONE/ and TWO/SUB/ hold shows, DISKS/A.IMG is an image holding a show, and
// set.zip holds a show in its folder SHOW and a floppy image B.IMA with a show at its root.
std::string collection() {
  const std::string dir = make_temp_dir(), tmp = make_temp_dir();
  fs::create_directories(dir + "/ONE");
  fs::create_directories(dir + "/TWO/SUB");
  fs::create_directories(dir + "/DISKS");
  write_file(dir + "/ONE/INSTALL.WIN", "P 2\r\n");
  write_file(dir + "/TWO/SUB/install.win", "P 3\r\n");
  fs::create_directories(tmp + "/a");
  write_file(tmp + "/a/INSTALL.WIN", "P 4\r\n");
  EXPECT_TRUE(make_floppy_image(tmp + "/a", dir + "/DISKS/A.IMG", 720));
  fs::create_directories(tmp + "/z/SHOW");
  write_file(tmp + "/z/SHOW/INSTALL.WIN", "P 5\r\n");
  EXPECT_TRUE(make_floppy_image(tmp + "/a", tmp + "/z/B.IMA", 360));
  EXPECT_TRUE(make_archive(tmp + "/z", dir + "/set.zip", "zip"));
  write_file(dir + "/broken.zip", "PK\x03\x04 not really");
  return dir;
}

std::string script_of(const SourcePlace& place) {
  std::unique_ptr<Drive> drive = place.container_drive();
  if (!drive) return read_file(place.host_dir + "/INSTALL.WIN") + read_file(place.host_dir + "/install.win");
  const HostFile f = read_drive_file(*drive, "install.win");
  return std::string(f.bytes.begin(), f.bytes.end());
}
}  // namespace

TEST(Source, AWalkFindsEveryShowInFoldersImagesAndArchives) {
  const std::string dir = collection();
  SourcePlace top;
  top.host_dir = dir;
  std::vector<std::string> shows, troubles;
  walk_shows(top, "", [&](const FoundShow& s) {
    shows.push_back(s.path + "=" + script_of(s.place));
    return true;
  }, [&](const SourceTrouble& t) { troubles.push_back(t.path); });
  EXPECT_EQ(shows, (std::vector<std::string>{"DISKS/A.IMG=P 4\r\n", "ONE=P 2\r\n", "TWO/SUB=P 3\r\n",
                                             "set.zip/B.IMA=P 4\r\n", "set.zip/SHOW=P 5\r\n"}));
  EXPECT_EQ(troubles, (std::vector<std::string>{"broken.zip"}));
}

TEST(Source, SourceAndPathPickAShow) {
  const std::string dir = collection();
  struct Case {
    std::string spec;
    SourceStatus status;
    const char* script;  // for ok
  } cases[] = {
      {dir + "/ONE", SourceStatus::ok, "P 2\r\n"},
      {dir + ":one", SourceStatus::ok, "P 2\r\n"},
      {dir + "/TWO", SourceStatus::ok, "P 3\r\n"},  // the one show below it
      {dir + "/DISKS/A.IMG", SourceStatus::ok, "P 4\r\n"},
      {dir + "/set.zip:show", SourceStatus::ok, "P 5\r\n"},
      {dir + "/set.zip:SHOW/install.win", SourceStatus::ok, "P 5\r\n"},
      {dir + "/set.zip:b.ima", SourceStatus::ok, "P 4\r\n"},
      {dir + ":set.zip/B.IMA", SourceStatus::ok, "P 4\r\n"},
      {dir + "/set.zip", SourceStatus::several, ""},
      {dir + "/set.zip:NONE", SourceStatus::missing, ""},
      {dir + "/set.zip:..", SourceStatus::missing, ""},
      {dir + "/nothing", SourceStatus::missing, ""},
      {dir + "/broken.zip", SourceStatus::unreadable, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    ResolvedSource r = resolve_source(c.spec);
    EXPECT_EQ(int(r.status), int(c.status)) << r.why;
    if (c.status == SourceStatus::ok) {
      EXPECT_EQ(script_of(r.place), c.script);
    } else if (c.status == SourceStatus::several) {
      EXPECT_EQ(r.shows, (std::vector<std::string>{"B.IMA", "SHOW"}));
    } else {
      EXPECT_FALSE(r.why.empty());
    }
  }
}

// What messages call a place in a container and its script is what SOURCE:PATH takes: each name,
// given back, picks the same show.
TEST(Source, MessagesNameWhatIsInAContainerAsSourceAndPathPickIt) {
  const std::string dir = collection();
  struct Case {
    std::string spec, where, script_where;
  } cases[] = {
      {dir + "/DISKS/A.IMG", dir + "/DISKS/A.IMG", dir + "/DISKS/A.IMG:INSTALL.WIN"},
      {dir + "/set.zip:show", dir + "/set.zip:SHOW", dir + "/set.zip:SHOW/INSTALL.WIN"},
      {dir + "/set.zip:b.ima", dir + "/set.zip:B.IMA", dir + "/set.zip:B.IMA/INSTALL.WIN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    const ResolvedSource r = resolve_source(c.spec);
    ASSERT_EQ(int(r.status), int(SourceStatus::ok)) << r.why;
    EXPECT_EQ(r.place.where(), c.where);
    EXPECT_EQ(r.place.where_of("INSTALL.WIN"), c.script_where);
    EXPECT_EQ(r.place.container_drive()->where(), c.where);
    EXPECT_EQ(r.place.container_drive()->file_where("install.win"), c.script_where);
    for (const std::string& name : {c.where, c.script_where}) {
      const ResolvedSource again = resolve_source(name);
      ASSERT_EQ(int(again.status), int(SourceStatus::ok)) << name << ": " << again.why;
      EXPECT_EQ(script_of(again.place), script_of(r.place)) << name;
    }
  }
}
