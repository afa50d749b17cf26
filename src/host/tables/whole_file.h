// Files that winshow writes: whole or absent, never through a link planted in their way.
//
// An output folder is opened once, and every file of it is made in it by name (openat), so that
// a folder swapped for another part-way changes nothing. The way to the folder follows a
// symbolic link only when the user, root or the owner of the folder that holds the link made it:
// a link someone else planted in a shared folder is refused. A file is written under a temporary
// name of its own in that folder (".NAME.XXXXXX", created with O_EXCL and O_NOFOLLOW, so that
// nothing already there, a link least of all, is ever opened) and renamed over NAME only once it
// is complete: a reader finds the whole file or none, and a file that failed part-way leaves
// nothing behind. A name in the way that is a symbolic link is refused and said to be one; a
// rename never follows a link either, so nothing outside the folder is ever written. A name that
// is a device or a pipe (/dev/null, /dev/stdout, a FIFO) is written as it is: it holds no file.
//
// Standard output is written the same careful way: every write is checked, and a full disk, a
// closed pipe or /dev/full is a failure with its reason (SIGPIPE is held back for the write, so
// that a closed pipe is told rather than ending the program unseen).
#pragma once

#include <string>
#include <string_view>

// A folder opened once for the files written into it.
class OutputFolder {
 public:
  OutputFolder() = default;
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;
  ~OutputFolder();

  // Opens the folder DIR, first made with its parents when MAKE is set; false with REASON. A
  // symbolic link on the way (DIR itself, a folder above it, a link in a link's target) is
  // followed only when it is the user's own, root's, or the owner's of the folder that holds it;
  // another is refused (link_refused) before anything is made.
  bool open(const std::string& dir, bool make, std::string& reason);
  // Whether the last open was refused for a link of another user on the way.
  bool link_refused() const { return link_refused_; }
  // Opens the folder that holds the file PATH (its directory part, or "."), and gives the file's
  // own name in NAME; false with REASON.
  bool open_for_file(const std::string& path, std::string& name, std::string& reason);

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The folder's path as given, and the path of NAME in it, for messages.
  const std::string& path() const { return path_; }
  std::string path_of(const std::string& name) const;

 private:
  // open, for messages that name NAMED (the folder, or a file of it).
  bool open_named(const std::string& dir, bool make, std::string& reason, const std::string& named);

  int fd_ = -1;
  bool link_refused_ = false;
  std::string path_;
};

// One file of a folder, written under a temporary name until it is committed.
class WholeFile {
 public:
  WholeFile() = default;
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;
  ~WholeFile() { abandon(); }

  // Starts the file NAME of FOLDER (which must stay open until commit): refuses a link or a
  // folder in the way; false with REASON.
  bool begin(const OutputFolder& folder, const std::string& name, std::string& reason);
  // Starts writing to a descriptor of its own made from FD (standard output, say), as it is:
  // there is no file to rename; false with REASON.
  bool begin_on(int fd, std::string& reason);
  // Starts the output named PATH on the command line: "-" is standard output (begin_on), any
  // other path the file of its folder, which is opened into FOLDER (begin); false with REASON.
  bool begin_path(OutputFolder& folder, const std::string& path, std::string& reason);

  // The descriptor to write to (-1 when not begun). Whoever closes it says so with
  // descriptor_closed.
  int fd() const { return fd_; }
  void descriptor_closed() { fd_ = -1; }

  // Writes SIZE bytes of DATA; false with REASON.
  bool write(const void* data, size_t size, std::string& reason);

  // Closes the file and renames it into place; false with REASON, and then nothing is left.
  bool commit(std::string& reason);

  // Removes the temporary file, if any: nothing of the file is left.
  void abandon();

 private:
  int dir_ = -1;
  int fd_ = -1;
  bool direct_ = false;  // a device or pipe, written as it is
  std::string name_, temp_;
};

// Writes the file NAME of FOLDER whole with the SIZE bytes of DATA; false with REASON.
bool write_whole_file(const OutputFolder& folder, const std::string& name, const void* data,
                      size_t size, std::string& reason);

// The reason for a link found in the way of an output.
extern const char* const link_in_the_way;

// Writes TEXT to standard output (or to the descriptor FD), all of it; false with REASON (a full
// disk, a closed pipe).
bool write_standard_output(std::string_view text, std::string& reason, int fd = 1);
