// The DOS arena's memory control block chain.
#include "platform/dos_memory.h"

#include "platform/machine.h"
#include "platform/memory.h"

namespace {
struct Mcb {
  uint16_t at;  // segment of the control block
  uint8_t kind;
  uint16_t owner;
  uint16_t size;
};

Mcb read_mcb(uint16_t seg) {
  return Mcb{seg, peek8(seg, 0), peek16(seg, 1), peek16(seg, 3)};
}

void write_mcb(const Mcb& m) {
  poke8(m.at, 0, m.kind);
  poke16(m.at, 1, m.owner);
  poke16(m.at, 3, m.size);
}

bool valid_kind(uint8_t kind) { return kind == 'M' || kind == 'Z'; }

// The control block after M; false when the chain leaves the arena.
bool next_mcb(const Mcb& m, Mcb& next) {
  uint32_t seg = uint32_t(m.at) + 1 + m.size;
  if (seg >= dos_arena_end) return false;
  next = read_mcb(uint16_t(seg));
  return true;
}

// Merges every run of free blocks; false when the chain is damaged.
bool merge_free() {
  Mcb m = read_mcb(dos_arena_segment);
  for (;;) {
    if (!valid_kind(m.kind)) return false;
    if (m.kind == 'Z') return true;
    Mcb n;
    if (!next_mcb(m, n) || !valid_kind(n.kind)) return false;
    if (m.owner == 0 && n.owner == 0 && uint32_t(m.size) + 1 + n.size <= 0xFFFF) {
      m.size = uint16_t(m.size + 1 + n.size);
      m.kind = n.kind;
      write_mcb(m);
      continue;
    }
    m = n;
  }
}
}  // namespace

void dos_memory_reset(uint16_t paragraphs) {
  if (paragraphs > dos_paragraphs_max) paragraphs = uint16_t(dos_paragraphs_max);
  write_mcb(Mcb{dos_arena_segment, 'Z', 0, paragraphs});
}

DosAlloc alloc_paragraphs(uint16_t count) {
  if (!merge_free()) return DosAlloc{0, dos_error_arena_damaged, 0};
  uint16_t largest = 0;
  Mcb m = read_mcb(dos_arena_segment);
  for (;;) {
    if (m.owner == 0) {
      if (m.size >= count) {
        if (m.size > count) {
          Mcb rest{uint16_t(m.at + 1 + count), m.kind, 0, uint16_t(m.size - count - 1)};
          write_mcb(rest);
          m.kind = 'M';
          m.size = count;
        }
        m.owner = dos_owner_program;
        write_mcb(m);
        return DosAlloc{uint16_t(m.at + 1), 0, 0};
      }
      if (m.size > largest) largest = m.size;
    }
    if (m.kind == 'Z') return DosAlloc{0, dos_error_no_memory, largest};
    Mcb n;
    if (!next_mcb(m, n) || !valid_kind(n.kind)) return DosAlloc{0, dos_error_arena_damaged, 0};
    m = n;
  }
}

int free_paragraphs(uint16_t segment) {
  Mcb m = read_mcb(dos_arena_segment);
  for (;;) {
    if (!valid_kind(m.kind)) return dos_error_arena_damaged;
    if (m.at + 1 == segment) {
      if (m.owner == 0) return dos_error_bad_block;
      m.owner = 0;
      write_mcb(m);
      return merge_free() ? 0 : dos_error_arena_damaged;
    }
    if (m.kind == 'Z') return dos_error_bad_block;
    Mcb n;
    if (!next_mcb(m, n)) return dos_error_arena_damaged;
    m = n;
  }
}

uint32_t dos_free_paragraphs() {
  uint32_t total = 0;
  Mcb m = read_mcb(dos_arena_segment);
  for (;;) {
    if (!valid_kind(m.kind)) return 0;
    if (m.owner == 0) total += m.size;
    if (m.kind == 'Z') return total;
    Mcb n;
    if (!next_mcb(m, n)) return 0;
    m = n;
  }
}
