// The DOS arena's memory control block chain.
//
// Allocation walks the chain once, merging runs of free blocks as it passes them, and takes the
// first one large enough. Freeing goes straight to the block's own control block, as DOS does,
// and merges it with a free block after it; a free block before it is merged by the next walk.
// Which segments start allocated blocks is also kept aside, so that a segment in the middle of
// a block whose bytes happen to look like a control block is never taken for one. A control
// block whose kind is neither "M" nor "Z", or a chain that runs out of the arena, is damage
// (error 7).
#include "platform/dos_memory.h"

#include <bitset>

#include "platform/core.h"
#include "platform/memory.h"

namespace {
// The segments at which allocated blocks start.
std::bitset<65536> allocated;

// A control block, read in place.
struct Mcb {
  uint16_t at = 0;  // segment of the control block
  uint8_t* p = nullptr;

  uint8_t kind() const { return p[0]; }
  uint16_t owner() const { return uint16_t(p[1] | p[2] << 8); }
  uint16_t size() const { return uint16_t(p[3] | p[4] << 8); }
  void set_kind(uint8_t k) { p[0] = k; }
  void set_owner(uint16_t o) { p[1] = uint8_t(o), p[2] = uint8_t(o >> 8); }
  void set_size(uint16_t s) { p[3] = uint8_t(s), p[4] = uint8_t(s >> 8); }
  bool valid() const { return p && (p[0] == 'M' || p[0] == 'Z'); }
  bool free() const { return owner() == 0; }
};

Mcb mcb_at(uint32_t seg) {
  if (seg < dos_arena_segment || seg >= dos_arena_end) return Mcb{};
  // Every segment of the arena lies well inside the address space.
  static_assert(uint32_t(dos_arena_end) * 16 <= memory_size);
  return Mcb{uint16_t(seg), memory_base() + seg * 16};
}

// The control block after M (invalid when the chain leaves the arena).
Mcb next_of(const Mcb& m) { return mcb_at(uint32_t(m.at) + 1 + m.size()); }

// Takes the free block after the free block M into M, when both are free and the sum fits.
bool absorb_next(Mcb& m, const Mcb& n) {
  if (!m.free() || !n.free() || uint32_t(m.size()) + 1 + n.size() > 0xFFFF) return false;
  m.set_size(uint16_t(m.size() + 1 + n.size()));
  m.set_kind(n.kind());
  return true;
}
}  // namespace

void dos_memory_reset(uint16_t paragraphs) {
  if (paragraphs > dos_paragraphs_max) paragraphs = uint16_t(dos_paragraphs_max);
  Mcb m = mcb_at(dos_arena_segment);
  m.set_kind('Z');
  m.set_owner(0);
  m.set_size(paragraphs);
  allocated.reset();
}

DosAlloc alloc_paragraphs(uint16_t count) {
  uint16_t largest = 0;
  for (Mcb m = mcb_at(dos_arena_segment);;) {
    if (!m.valid()) return DosAlloc{0, dos_error_arena_damaged, 0};
    if (m.free()) {
      while (m.kind() == 'M') {
        Mcb n = next_of(m);
        if (!n.valid()) return DosAlloc{0, dos_error_arena_damaged, 0};
        if (!absorb_next(m, n)) break;
      }
      if (m.size() >= count) {
        if (m.size() > count) {
          Mcb rest = mcb_at(uint32_t(m.at) + 1 + count);
          rest.set_kind(m.kind());
          rest.set_owner(0);
          rest.set_size(uint16_t(m.size() - count - 1));
          m.set_kind('M');
          m.set_size(count);
        }
        m.set_owner(dos_owner_program);
        allocated.set(m.at + 1u);
        return DosAlloc{uint16_t(m.at + 1), 0, 0};
      }
      if (m.size() > largest) largest = m.size();
    }
    if (m.kind() == 'Z') return DosAlloc{0, dos_error_no_memory, largest};
    m = next_of(m);
  }
}

int free_paragraphs(uint16_t segment) {
  if (!allocated.test(segment)) {
    // No block starts there; the chain is walked only to tell damage from a wrong address.
    for (Mcb m = mcb_at(dos_arena_segment);; m = next_of(m)) {
      if (!m.valid()) return dos_error_arena_damaged;
      if (m.kind() == 'Z') return dos_error_bad_block;
    }
  }
  Mcb m = mcb_at(uint32_t(segment) - 1);
  if (!m.valid() || m.free()) return dos_error_arena_damaged;
  if (m.kind() == 'M') {
    Mcb n = next_of(m);
    if (!n.valid()) return dos_error_arena_damaged;
    m.set_owner(0);
    absorb_next(m, n);
  } else {
    m.set_owner(0);
  }
  allocated.reset(segment);
  return 0;
}

uint32_t dos_free_paragraphs() {
  uint32_t total = 0;
  for (Mcb m = mcb_at(dos_arena_segment);; m = next_of(m)) {
    if (!m.valid()) return 0;
    if (m.free()) {
      // Count free runs as the next allocation will see them, merged.
      while (m.kind() == 'M') {
        Mcb n = next_of(m);
        if (!n.valid()) return 0;
        if (!absorb_next(m, n)) break;
      }
      total += m.size();
    }
    if (m.kind() == 'Z') return total;
  }
}
