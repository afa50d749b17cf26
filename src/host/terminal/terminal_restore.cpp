// The restoring bytes and the saved terminal modes, made while it is safe to make them.
#include "host/terminal/terminal_restore.h"

#include <curses.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {
// Plain arrays, so that the signal handler reads memory that never moves or changes under it.
struct Prepared {
  char leave[256] = {};
  size_t leave_size = 0;
  char leftovers[512] = {};
  size_t leftovers_size = 0;
  char palette[64] = {};
  size_t palette_size = 0;
  termios modes = {};
  bool have_modes = false;
  int fd = -1;
};
Prepared prepared;
volatile sig_atomic_t ready = 0;
volatile sig_atomic_t child_ran = 0;

// Capability NAME of the loaded description without its padding ($<..>, which only slow
// terminals need and which would otherwise reach the terminal as text); empty when absent.
std::string capability(const char* name) {
  const char* v = tigetstr(const_cast<char*>(name));
  if (!v || v == reinterpret_cast<const char*>(-1)) return {};
  std::string out;
  for (const char* p = v; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      if (const char* end = std::strchr(p, '>')) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

void copy_into(char* dst, size_t room, size_t& size, const std::string& src) {
  size = src.size() < room ? src.size() : room;
  std::memcpy(dst, src.data(), size);
}

void write_all(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone: nothing more can be done
    bytes += n;
    size -= size_t(n);
  }
}
}  // namespace

RestoreBytes restore_bytes_of_terminal() {
  RestoreBytes b;
  if (!cur_term) return b;
  b.leave = capability("rmkx") + capability("rmcup");

  b.leftovers = capability("cnorm");
  // The character set: a terminal that switches it the VT100 way (G0 designated as ASCII or as
  // line drawing, or G1 shifted in and out) gets both halves back: G0 ASCII, and G0 in use.
  const std::string rmacs = capability("rmacs");
  if (rmacs == "\033(B" || rmacs == "\017")
    b.leftovers += "\033(B\017";
  else
    b.leftovers += rmacs;
  // Attributes and the default colour pair; the terminal's own palette apart.
  b.leftovers += capability("sgr0") + capability("op");
  b.palette = capability("oc");
  // Mouse tracking, focus reports and bracketed paste are private modes of xterm that most
  // descriptions do not name. They are switched off only on a terminal whose description says
  // that it reports the mouse the way xterm does (key_mouse is CSI M or CSI <), as terminals
  // that speak those modes do; another terminal might show them as text.
  const std::string kmous = capability("kmous");
  const bool xterm_mouse = starts_with(kmous, "\033[M") || starts_with(kmous, "\033[<");
  if (xterm_mouse) {
    // X10, normal, button-event and any-event tracking; focus events; UTF-8, SGR and urxvt
    // coordinates.
    b.leftovers +=
        "\033[?9l\033[?1000l\033[?1002l\033[?1003l\033[?1004l\033[?1005l\033[?1006l\033[?1015l";
  }
  std::string paste_off = capability("BD");  // the description's own, when it has one
  if (paste_off.empty() && xterm_mouse) paste_off = "\033[?2004l";
  b.leftovers += paste_off;
  return b;
}

void restore_prepare(int fd) {
  ready = 0;
  prepared.fd = fd;
  prepared.have_modes = tcgetattr(fd, &prepared.modes) == 0;
  RestoreBytes b;
  if (cur_term) {
    b = restore_bytes_of_terminal();
  } else {
    // No session has loaded the description: load it for this alone.
    int err = 0;
    if (setupterm(nullptr, fd, &err) == OK) {
      b = restore_bytes_of_terminal();
      del_curterm(cur_term);
    }
  }
  copy_into(prepared.leave, sizeof prepared.leave, prepared.leave_size, b.leave);
  copy_into(prepared.leftovers, sizeof prepared.leftovers, prepared.leftovers_size, b.leftovers);
  copy_into(prepared.palette, sizeof prepared.palette, prepared.palette_size, b.palette);
  ready = 1;
}

void restore_child_ran() { child_ran = 1; }

void restore_clear_leftovers(int fd) {
  if (!ready) restore_prepare(fd);
  write_all(fd, prepared.leftovers, prepared.leftovers_size);
  if (child_ran) write_all(fd, prepared.palette, prepared.palette_size);
}

void restore_emergency() {
  if (!ready) return;
  // CAN ends any control sequence that the crash cut short, so that the bytes below are read
  // as the sequences they are.
  write_all(prepared.fd, "\030", 1);
  write_all(prepared.fd, prepared.leave, prepared.leave_size);
  write_all(prepared.fd, prepared.leftovers, prepared.leftovers_size);
  if (child_ran) write_all(prepared.fd, prepared.palette, prepared.palette_size);
  if (prepared.have_modes) tcsetattr(prepared.fd, TCSANOW, &prepared.modes);
}
