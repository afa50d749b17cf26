// The PC's real-mode address space, and far addresses into it or into the program's own buffers.
//
// Linear address = segment × 16 + offset. The space is sized so that every segment:offset pair
// lands inside it (FFFF:FFFF is 10FFEFh); multi-byte accesses are checked against its end, so no
// access of the system ever reaches outside the emulated memory.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t memory_size = 0x110000;

// A far address: a segment:offset in emulated memory, or a place in a buffer of the program's
// own (save buffers and scratch rows live on the heap, outside the PC).
struct FarAddr {
  uint16_t seg = 0;
  uint16_t off = 0;
  uint8_t* buf = nullptr;  // non-null: a program buffer of buf_len bytes, off counted into it
  size_t buf_len = 0;
};

// A far address in emulated memory.
inline FarAddr far_mem(uint16_t seg, uint16_t off) { return FarAddr{seg, off, nullptr, 0}; }

// A far address at the start of a program buffer of LEN bytes.
inline FarAddr far_buf(void* buf, size_t len) {
  return FarAddr{0, 0, static_cast<uint8_t*>(buf), len};
}

// The same address moved on by N bytes (the offset wraps within its segment, as on the PC).
inline FarAddr far_add(FarAddr a, uint16_t n) {
  a.off = uint16_t(a.off + n);
  return a;
}

// Linear address of a segment:offset pair.
inline uint32_t linear(uint16_t seg, uint16_t off) { return uint32_t(seg) * 16u + off; }

// The bytes of the whole address space; the system reaches them only through the accessors.
extern uint8_t* emulated_memory;

// The whole emulated memory (memory_size bytes).
inline uint8_t* memory_base() { return emulated_memory; }

// The bytes at A, or null when COUNT bytes from A do not lie inside their memory.
inline uint8_t* far_bytes(FarAddr a, size_t count) {
  if (a.buf) return (size_t(a.off) + count <= a.buf_len) ? a.buf + a.off : nullptr;
  const uint32_t at = linear(a.seg, a.off);
  return (size_t(at) + count <= memory_size) ? memory_base() + at : nullptr;
}

// Byte, word and double-word access to emulated memory; accesses past its end read 0 and write
// nothing.
uint8_t peek8(uint16_t seg, uint16_t off);
uint16_t peek16(uint16_t seg, uint16_t off);
uint32_t peek32(uint16_t seg, uint16_t off);
void poke8(uint16_t seg, uint16_t off, uint8_t v);
void poke16(uint16_t seg, uint16_t off, uint16_t v);
void poke32(uint16_t seg, uint16_t off, uint32_t v);

// Zeroes the whole emulated memory; memory the PC never touches costs nothing.
void memory_reset();
