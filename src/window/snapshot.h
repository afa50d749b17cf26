// Screen snapshots and swap blocks: the memory in which windows are restacked and moved.
//
// A snapshot is the whole of video page 0 copied into a DOS memory block. Windows are lifted out
// of it (their cells go to a swap block of their own, what lay beneath them comes back) and
// dropped back in a new order or place; then the snapshot is written to the screen in one pass.
// Slot 1 belongs to activation, slot 2 to moving.
#pragma once

#include <cstdint>

#include "platform/memory.h"

struct Window;

// Snapshot slots, indexed by snapshot number (1 and 2 are used).
extern uint16_t snap_seg[3];
extern uint16_t snap_off[3];
extern uint16_t snap_present[3];

// Set once the heap has been primed before the first DOS block is taken.
extern int heap_primed;

// Takes a DOS block for BYTES bytes ((BYTES + 16) / 16 paragraphs, 16-bit arithmetic); primes
// the heap on the first call. Gives 1 with SEGMENT and PRESENT set to the block and START 0, or
// 0 with all three 0.
int alloc_block(uint16_t bytes, uint16_t& segment, uint16_t& start, uint16_t& present);

// Gives the block at SEGMENT back to DOS: 0 when DOS calls it invalid, else 1.
int free_block(uint16_t segment, uint16_t start);

// Takes snapshot N of the screen: 1, or 0 when no block could be had (nothing copied).
int snap_save(int n);

// Writes snapshot N to the screen and releases its block; always 1.
int snap_restore(int n);

// Copies the rectangle of rows FIRST_ROW..LAST_ROW, WIDTH cells from FIRST_COL, between snapshot
// N and BUFFER (rows packed): DIRECTION 1 snapshot to buffer, 0 buffer to snapshot. The parts
// of the rectangle that lie off the screen are left out, so the copy never leaves the snapshot.
void copy_snap_rect(int first_row, int first_col, int width, int last_row, FarAddr buffer, int n,
                    int direction);

// DIRECTION 1 lifts W out of snapshot N into a swap block (0 when no block could be had, nothing
// changed); any other value drops it back in and releases the block. 1 otherwise.
int swap_window(Window* w, int n, int direction);

// Back to the start of a run (for tests).
void snapshot_reset();
