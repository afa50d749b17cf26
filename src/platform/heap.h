// The program's heap: where the windows' records and save buffers and the script's line copies
// live, and what the priming before the first DOS block takes its kilobytes from.
//
// The heap keeps what it knows of a block apart from the block, so that taking a block and
// giving it back writes nothing into it: only what a caller writes ever becomes resident. The
// priming's hundreds of kilobytes, taken and given back at once, therefore cost the process no
// memory (heap.cpp says how blocks are laid out).
#pragma once

#include <cstddef>
#include <cstdint>

// The largest block the heap gives: a little under 64 KB, as on a 16-bit heap.
constexpr size_t heap_max_block = 65520;

// A block of BYTES (0 to heap_max_block) from the heap, zeroed and 16-byte aligned; null when
// BYTES is larger, when the heap cannot grow, or when a test's limit would be passed.
void* heap_take(size_t bytes);

// Gives BLOCK back to the heap (null: nothing). Anything but a block that heap_take gave and
// that is still out is a fault of the program, which ends it with a message.
void heap_give(void* block);

struct HeapUse {
  size_t blocks = 0;      // given out and not yet back
  size_t bytes = 0;       // what those blocks were asked for
  size_t peak_bytes = 0;  // the most that was out at once
  uint64_t takes = 0;     // blocks given out in all
};

// What the heap holds now, and has held, since its reset.
HeapUse heap_use();

// For tests: from now on a take that would bring the bytes out above BYTES fails.
void heap_limit(size_t bytes);

// For tests: back to an empty heap with nothing mapped, no limit and nothing counted. Blocks
// still out are lost with it.
void heap_reset();
