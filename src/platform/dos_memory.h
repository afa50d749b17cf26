// DOS memory blocks: an arena of paragraphs in emulated memory, chained by memory control blocks.
//
// Each block is preceded by a 16-byte control block: "M" (another follows) or "Z" (the last),
// the owner (0 for free) and the block's size in paragraphs. Allocation takes the first free
// block that is large enough and splits it; freed blocks merge with free neighbours.
#pragma once

#include <cstdint>

constexpr int dos_error_arena_damaged = 7;
constexpr int dos_error_no_memory = 8;
constexpr int dos_error_bad_block = 9;
constexpr uint16_t dos_owner_program = 0x0100;  // the owner word of the system's own blocks

struct DosAlloc {
  uint16_t segment = 0;  // the block (just after its control block) when error is 0
  int error = 0;         // 0, dos_error_no_memory or dos_error_arena_damaged
  uint16_t largest = 0;  // with dos_error_no_memory: the largest free block in paragraphs
};

// DOS allocate memory (48h): a block of COUNT paragraphs.
DosAlloc alloc_paragraphs(uint16_t count);

// DOS free memory (49h): 0, dos_error_bad_block for a segment that starts no allocated block,
// or dos_error_arena_damaged.
int free_paragraphs(uint16_t segment);

// Lays out a fresh arena of PARAGRAPHS free paragraphs in one block.
void dos_memory_reset(uint16_t paragraphs);

// Free paragraphs in all free blocks together (0 when the chain is damaged).
uint32_t dos_free_paragraphs();
