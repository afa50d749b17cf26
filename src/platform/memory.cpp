// The emulated address space: one flat block, every access bounds-checked.
#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// A fresh anonymous mapping as large as the address space: its pages read as zero without being
// written, so only what the PC uses ever becomes resident. (A heap block would not do: once one
// such block is freed, the allocator serves the next from its own, already-touched memory.)
uint8_t* zeroed_space() {
  void* p = mmap(nullptr, memory_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    std::fputs("winshow: out of memory for the emulated PC\n", stderr);
    std::exit(2);
  }
  return static_cast<uint8_t*>(p);
}
}  // namespace

// One flat block for the whole address space, zero at start like the memory of a cold machine.
uint8_t* emulated_memory = zeroed_space();

void memory_reset() {
  // The first reset finds the space as it was mapped: zero, and not a page of it resident. Later
  // ones zero in place what every start of the PC writes anyway (the BIOS data area and video
  // memory), and hand the rest back to the kernel, which gives zeroed pages again when the PC
  // next touches one (the mapping stays; a page never touched costs nothing).
  static bool used = false;
  if (!used) {
    used = true;
    return;
  }
  constexpr uint32_t page = 0x1000, video_begin = 0xB0000, video_end = 0xC0000;
  std::memset(emulated_memory, 0, page);
  std::memset(emulated_memory + video_begin, 0, video_end - video_begin);
  if (madvise(emulated_memory + page, video_begin - page, MADV_DONTNEED) != 0 ||
      madvise(emulated_memory + video_end, memory_size - video_end, MADV_DONTNEED) != 0) {
    munmap(emulated_memory, memory_size);
    emulated_memory = zeroed_space();
  }
}

uint8_t peek8(uint16_t seg, uint16_t off) {
  uint8_t* p = far_bytes(far_mem(seg, off), 1);
  return p ? *p : 0;
}

// A word or double word whose bytes lie in one piece of its segment is read and written at once;
// one that runs past the end of the segment wraps to its start, byte by byte, as on the PC.
uint16_t peek16(uint16_t seg, uint16_t off) {
  if (off <= 0xFFFE)
    if (const uint8_t* p = far_bytes(far_mem(seg, off), 2)) return uint16_t(p[0] | p[1] << 8);
  return uint16_t(peek8(seg, off) | (peek8(seg, uint16_t(off + 1)) << 8));
}

uint32_t peek32(uint16_t seg, uint16_t off) {
  if (off <= 0xFFFC)
    if (const uint8_t* p = far_bytes(far_mem(seg, off), 4))
      return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return uint32_t(peek16(seg, off)) | (uint32_t(peek16(seg, uint16_t(off + 2))) << 16);
}

void poke8(uint16_t seg, uint16_t off, uint8_t v) {
  if (uint8_t* p = far_bytes(far_mem(seg, off), 1)) *p = v;
}

void poke16(uint16_t seg, uint16_t off, uint16_t v) {
  if (off <= 0xFFFE)
    if (uint8_t* p = far_bytes(far_mem(seg, off), 2)) {
      p[0] = uint8_t(v);
      p[1] = uint8_t(v >> 8);
      return;
    }
  poke8(seg, off, uint8_t(v));
  poke8(seg, uint16_t(off + 1), uint8_t(v >> 8));
}

void poke32(uint16_t seg, uint16_t off, uint32_t v) {
  if (off <= 0xFFFC)
    if (uint8_t* p = far_bytes(far_mem(seg, off), 4)) {
      for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
      return;
    }
  poke16(seg, off, uint16_t(v));
  poke16(seg, uint16_t(off + 2), uint16_t(v >> 16));
}
