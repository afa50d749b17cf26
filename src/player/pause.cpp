// "P": a pause that a key ends early and Escape ends the show from.
#include "player/pause.h"

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "player/commands.h"
#include "player/numbers.h"
#include "screen/notice.h"

int wait_seconds(int count) {
  int last = 0;
  int changes = 0;
  for (;;) {
    if (key_waiting()) return int8_t(read_key() & 0xFF);
    DosTime t = get_time();
    if (t.seconds != last) {
      ++changes;
      last = t.seconds;
    }
    if (changes >= count) return 0;
    // Until a key comes or the seconds move on, every further look would see the same.
    idle_until_next_second();
  }
}

void cmd_pause(std::string_view line) {
  int16_t count = 0;  // a line without a number waits as "P 0" does
  size_t stop = 0;
  const int n = read_numbers_at(line, 2, &count, 1, &stop);
  if (n == 0) notice({.kind = PauseNoCount{}, .at = 2});
  else if (noticing()) notice_numbers(line, 2, &count, n, stop, 1);
  ++pauses_begun;
  if (count >= 2) ++waiting_pauses;
  pc_pause_begins();
  if (wait_seconds(count) == 27) {
    close_show();
    end_program(0);
  }
}
