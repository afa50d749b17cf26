// The timed wait of the pause command.
#pragma once

// Waits for COUNT changes of the clock's seconds, polling the keyboard first on every round.
// Gives 0 when the time ran out, else the character code of the key that ended the wait as a
// signed 8-bit value (so function keys give 0 and codes 128..255 are negative).
int wait_seconds(int count);
