// The crash handler: the installer's group killed, the host's last words, then the signal's
// own course.
#include "host/system/ending_signals.h"

#include <cstddef>

namespace {
constexpr size_t crash_count = sizeof crash_signals / sizeof crash_signals[0];
struct sigaction saved_crash[crash_count];
bool have_saved[crash_count] = {};
void (*volatile crash_last_words)() = nullptr;
volatile sig_atomic_t crash_group = 0;

void on_crash(int sig) {
  if (crash_group > 0) kill(-pid_t(crash_group), SIGKILL);  // kill is safe here
  if (void (*words)() = crash_last_words) words();
  // Hand the signal to whoever had it before (the default action, or a sanitizer's report).
  for (size_t i = 0; i < crash_count; ++i)
    if (crash_signals[i] == sig) sigaction(sig, &saved_crash[i], nullptr);
  raise(sig);
}
}  // namespace

void add_ending_signals(sigset_t* set) {
  for (int sig : fixed_ending_signals) sigaddset(set, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(set, sig);
}

void crash_signals_install(void (*last_words)()) {
  crash_last_words = last_words;
  for (size_t i = 0; i < crash_count; ++i) {
    struct sigaction sa = {}, old = {};
    sa.sa_handler = on_crash;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_ONSTACK;  // on a sanitizer's own stack, where it set one up
    sigaction(crash_signals[i], &sa, &old);
    const bool ours = !(old.sa_flags & SA_SIGINFO) && old.sa_handler == on_crash;
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) {
      sigaction(crash_signals[i], &old, nullptr);  // ignored by our caller: it stays so
      continue;
    }
    if (ours) continue;  // installed twice: what was there before stays the one to hand over to
    saved_crash[i] = old;
    have_saved[i] = true;
  }
}

void crash_signals_restore() {
  for (size_t i = 0; i < crash_count; ++i)
    if (have_saved[i]) sigaction(crash_signals[i], &saved_crash[i], nullptr);
  crash_last_words = nullptr;
}

void crash_kills_group(pid_t group) { crash_group = sig_atomic_t(group); }
