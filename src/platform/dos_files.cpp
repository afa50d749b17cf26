// Drive C: paths mapped onto the host's drive directory.
#include "platform/dos_files.h"

#include "platform/core.h"

// Turns DOS paths into bare names in the drive directory and passes file, program and output
// requests to the host. Each call that takes a path resolves it with dos_file_name first; an empty
// name or a null host ends it there with a failure result.
const char* program_path() { return "C:\\WINSHOW.EXE"; }

std::string dos_file_name(const std::string& path) {
  std::string name = path;
  // "c:A.TXT" becomes "A.TXT"; "C:" alone becomes empty and "C:\A.TXT" keeps its backslash, so the
  // check below refuses both.
  if (name.size() >= 2 && name[1] == ':') {
    if (name[0] != 'C' && name[0] != 'c') return {};
    name = name.substr(2);
  }
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of("\\/:") != std::string::npos)
    return {};
  return name;
}

DosFile dos_read_file(const std::string& path) {
  std::string name = dos_file_name(path);
  if (name.empty() || !pc_host()) return {};
  HostFile f = pc_host()->read_file(name);
  return DosFile{f.found, f.read_error, std::move(f.bytes)};
}

DosRead dos_read_file_pieces(const std::string& path, const FilePieces& take) {
  std::string name = dos_file_name(path);
  if (name.empty() || !pc_host()) return {};
  const HostRead r = pc_host()->read_file_pieces(name, take);
  return DosRead{r.found, r.read_error, r.size};
}

int run_program(const std::string& path, const std::string& args) {
  std::string name = dos_file_name(path);
  if (name.empty() || !pc_host()) return -1;
  // DOS hands the program its command tail; the host splits it into arguments at blanks.
  std::vector<std::string> argv;
  size_t i = 0;
  // Quotes get no special treatment: "/a  b " gives "/a" and "b".
  while (i < args.size()) {
    while (i < args.size() && (args[i] == ' ' || args[i] == '\t')) ++i;
    size_t j = i;
    while (j < args.size() && args[j] != ' ' && args[j] != '\t') ++j;
    // After trailing blanks j equals i, so no empty argument is added.
    if (j > i) argv.push_back(args.substr(i, j - i));
    i = j;
  }
  return pc_host()->run_program(name, argv);
}

void dos_print(const std::string& text) {
  if (pc_host()) pc_host()->write_stdout(text);
}
