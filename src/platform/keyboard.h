// The keyboard: the BIOS key buffer and the two ways the system reads it.
//
// Keys reach the buffer from the host whenever the PC looks at the keyboard. Each key is a word:
// character code in the low byte, scan code in the high byte (Esc 011Bh, Enter 1C0Dh, F1 3B00h).
#pragma once

#include <cstdint>

#include "host/host.h"  // the break keys, key_ctrl_c and key_ctrl_break

constexpr int key_buffer_size = 16;
// The exit status of a program ended by Ctrl-C or Ctrl-Break (the shell's usual 128 + SIGINT).
constexpr int break_exit_status = 130;

// DOS's input status: true when a key is waiting. A waiting Ctrl-C or Ctrl-Break ends the
// program at once, as the default break handling does. Time passes.
bool key_waiting();

// BIOS keyboard read: waits for a key and takes it from the buffer.
uint16_t read_key();

// Puts KEY at the end of the buffer; false (the key is lost) when the buffer is full.
bool push_key(uint16_t key);

// How many keys the buffer holds.
int keys_buffered();

// Empties the buffer (for tests).
void keyboard_reset();
