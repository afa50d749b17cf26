// The BIOS key buffer, fed from the host.
#include "platform/keyboard.h"

#include "platform/core.h"

namespace {
struct KeyBuffer {
  uint16_t keys[key_buffer_size] = {};
  int head = 0;
  int count = 0;
};
KeyBuffer kb;

// Takes what the host's keyboard holds into the buffer, as far as there is room.
void take_host_keys() {
  Host* host = pc_host();
  if (!host) return;
  while (kb.count < key_buffer_size) {
    int key = host->poll_key();
    if (key < 0) break;
    push_key(uint16_t(key));
  }
}

uint16_t pop_key() {
  uint16_t k = kb.keys[kb.head];
  kb.head = (kb.head + 1) % key_buffer_size;
  --kb.count;
  return k;
}
}  // namespace

bool push_key(uint16_t key) {
  if (kb.count == key_buffer_size) return false;
  kb.keys[(kb.head + kb.count) % key_buffer_size] = key;
  ++kb.count;
  return true;
}

bool key_waiting() {
  pc_time_passes();
  take_host_keys();
  if (kb.count == 0) return false;
  uint16_t next = kb.keys[kb.head];
  if (next == key_ctrl_c || next == key_ctrl_break) {
    pop_key();
    end_program(break_exit_status);
  }
  return true;
}

uint16_t read_key() {
  while (kb.count == 0) {
    pc_time_passes();
    take_host_keys();
    if (kb.count == 0) pc_wait(polled_wait());  // nothing but a key can end this wait
  }
  return pop_key();
}

int keys_buffered() { return kb.count; }

void keyboard_reset() { kb = KeyBuffer{}; }
