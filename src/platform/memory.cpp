// The emulated address space: one flat block, every access bounds-checked.
#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// A block of zeroes as large as the address space. It comes from calloc, whose large blocks are
// fresh pages of the system that read as zero without being written, so only what the PC uses
// ever becomes resident.
uint8_t* zeroed_space() {
  void* p = std::calloc(memory_size, 1);
  if (!p) {
    std::fputs("winshow: out of memory for the emulated PC\n", stderr);
    std::exit(2);
  }
  return static_cast<uint8_t*>(p);
}
}  // namespace

// One flat block for the whole address space, zero at start like the memory of a cold machine.
uint8_t* emulated_memory = zeroed_space();

void memory_reset() {
  // Zeroed in place, as cheaply as a fresh block: the whole pages go back to the system and read
  // as zero again without being written (the block is private anonymous memory whichever way
  // calloc got it), and only the partial pages at its ends are cleared by hand.
  const uintptr_t start = reinterpret_cast<uintptr_t>(emulated_memory), end = start + memory_size;
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t first = (start + page - 1) & ~(page - 1), last = end & ~(page - 1);
  if (first < last && madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) == 0) {
    std::memset(emulated_memory, 0, first - start);
    std::memset(reinterpret_cast<void*>(last), 0, end - last);
  } else {
    std::memset(emulated_memory, 0, memory_size);
  }
}

FarAddr far_add(FarAddr a, uint16_t n) {
  a.off = uint16_t(a.off + n);
  return a;
}

uint8_t peek8(uint16_t seg, uint16_t off) {
  uint8_t* p = far_bytes(far_mem(seg, off), 1);
  return p ? *p : 0;
}

uint16_t peek16(uint16_t seg, uint16_t off) {
  return uint16_t(peek8(seg, off) | (peek8(seg, uint16_t(off + 1)) << 8));
}

uint32_t peek32(uint16_t seg, uint16_t off) {
  return uint32_t(peek16(seg, off)) | (uint32_t(peek16(seg, uint16_t(off + 2))) << 16);
}

void poke8(uint16_t seg, uint16_t off, uint8_t v) {
  if (uint8_t* p = far_bytes(far_mem(seg, off), 1)) *p = v;
}

void poke16(uint16_t seg, uint16_t off, uint16_t v) {
  poke8(seg, off, uint8_t(v));
  poke8(seg, uint16_t(off + 1), uint8_t(v >> 8));
}

void poke32(uint16_t seg, uint16_t off, uint32_t v) {
  poke16(seg, off, uint16_t(v));
  poke16(seg, uint16_t(off + 2), uint16_t(v >> 16));
}
