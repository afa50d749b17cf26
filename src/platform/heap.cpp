// The program's heap: blocks in size classes, slabs of one class each, and regions of slabs that
// the kernel maps on demand.
//
// A request is rounded up to its class: multiples of 16 bytes up to 128, then four steps to each
// doubling, up to 64 KB. A slab is 64 KB of one class, cut into blocks from its start; a region
// is 16 MB of address space (less when the process may not map so much), mapped at once but only
// made resident where it is written, and cut into slabs as they are needed. A slab's record says
// which of its blocks are out and which were given back; the blocks themselves hold nothing of
// the heap's. So:
//   - a block that no one has had since its slab was mapped is zero already, and is given out
//     without being touched; only a block given out before is cleared;
//   - giving a block back touches nothing either.
// A slab that empties stays with its class when the class has no other empty slab; otherwise its
// pages go back to the kernel (they read as zero again) and the slab waits for any class. The
// heap's own lists are given their room when a slab joins a class, so giving back never needs
// memory, and a take that finds none (to map or for its lists) fails rather than ending the
// program.
//
// In WebAssembly (the page's program) an anonymous mapping is memory taken from the allocator and
// zeroed at once, and madvise does nothing: there a region is 1 MB, so that the first block does
// not cost a 16 MB clearing, and a slab that leaves its class is cleared by the heap itself, so
// that its blocks still read as zero when they are next given out.
//
// With AddressSanitizer every block is followed by a poisoned gap of 16 bytes, and everything
// not given out is poisoned, so that an overrun or a use after giving back is caught as it is in
// the library's allocator. Nothing else differs between the builds.
#include "platform/heap.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define WINSHOW_HEAP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WINSHOW_HEAP_ASAN 1
#endif
#endif
#ifdef WINSHOW_HEAP_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {
#ifdef WINSHOW_HEAP_ASAN
constexpr size_t gap_bytes = 16;
void poison(const void* p, size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
void unpoison(const void* p, size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
#else
constexpr size_t gap_bytes = 0;
void poison(const void*, size_t) {}
void unpoison(const void*, size_t) {}
#endif

constexpr size_t slab_bytes = size_t(64) << 10;
#ifdef __EMSCRIPTEN__
// The slabs of a region: as many as 1 MB holds, or one when that cannot be had.
constexpr size_t region_slabs[] = {16, 1};
constexpr bool pages_dropped = false;  // madvise leaves the bytes as they are
#else
// The slabs of a region: as many as 16 MB hold, or fewer when that cannot be mapped.
constexpr size_t region_slabs[] = {256, 16, 1};
constexpr bool pages_dropped = true;  // MADV_DONTNEED gives zeroed pages again
#endif

constexpr uint32_t class_bytes[] = {
    16,    32,    48,    64,    80,    96,    112,   128,   160,   192,   224,
    256,   320,   384,   448,   512,   640,   768,   896,   1024,  1280,  1536,
    1792,  2048,  2560,  3072,  3584,  4096,  5120,  6144,  7168,  8192,  10240,
    12288, 14336, 16384, 20480, 24576, 28672, 32768, 40960, 49152, 57344, 65536};
constexpr int class_count = int(sizeof class_bytes / sizeof class_bytes[0]);
static_assert(heap_max_block + gap_bytes <= class_bytes[class_count - 1]);

// The smallest class that holds BYTES.
int class_of(size_t bytes) {
  return int(std::lower_bound(class_bytes, class_bytes + class_count, bytes) - class_bytes);
}

constexpr uint32_t not_out = UINT32_MAX;  // in Slab::asked: the block is not given out

struct Slab {
  uint8_t* base = nullptr;      // its first byte
  int cls = -1;                 // -1: not in use by any class
  uint32_t used = 0;            // blocks out
  uint32_t capacity = 0;        // blocks in all
  // Per block handed out so far: the bytes asked, or not_out. Both lists have room for every
  // block of the slab.
  std::vector<uint32_t> asked;
  std::vector<uint32_t> given_back;  // blocks to hand out again, the last given back first
};

struct Region {
  uint8_t* base;
  size_t slabs;  // its size in slabs
  size_t first;  // the number of its first slab
};

struct Heap {
  std::vector<Region> regions;
  size_t slabs_mapped = 0;  // in all the regions
  std::vector<Slab> slabs;  // by number, in the order they were cut; the last region's in part
  std::vector<size_t> idle_slabs;  // cut, in no class, pages dropped (room for every slab)
  std::vector<size_t> with_room[class_count];  // slabs of each class with a block to give
  int empty_slabs[class_count] = {};            // of those, the ones with no block out
  int class_slabs[class_count] = {};            // all the slabs of each class
  size_t limit = SIZE_MAX;
  HeapUse use;
};
Heap heap;

[[noreturn]] void heap_fault(const char* what) {
  std::fprintf(stderr, "winshow: heap: %s\n", what);
  std::abort();
}

// One more region of address space; false when none can be mapped.
bool map_region() {
  for (size_t slabs : region_slabs) {
    void* p = mmap(nullptr, slabs * slab_bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) continue;
    try {
      heap.regions.push_back(Region{static_cast<uint8_t*>(p), slabs, heap.slabs_mapped});
    } catch (const std::bad_alloc&) {
      munmap(p, slabs * slab_bytes);
      return false;
    }
    heap.slabs_mapped += slabs;
    return true;
  }
  return false;
}

// A slab for class CLS, from the idle ones or cut anew; false when there is no memory for it.
// Every list a slab of CLS may later join is given its room here, so that giving a block back
// never needs memory.
bool new_slab(int cls) try {
  if (heap.idle_slabs.empty()) {
    if (heap.slabs.size() == heap.slabs_mapped && !map_region()) return false;
    heap.idle_slabs.reserve(heap.slabs.size() + 1);
    heap.slabs.emplace_back();
    const size_t n = heap.slabs.size() - 1;
    const Region& r = heap.regions.back();
    heap.slabs[n].base = r.base + (n - r.first) * slab_bytes;
    poison(heap.slabs[n].base, slab_bytes);
    heap.idle_slabs.push_back(n);
  }
  const size_t n = heap.idle_slabs.back();
  Slab& s = heap.slabs[n];
  const uint32_t capacity = uint32_t(slab_bytes / class_bytes[cls]);
  s.asked.reserve(capacity);
  s.given_back.reserve(capacity);
  heap.with_room[cls].reserve(size_t(heap.class_slabs[cls]) + 1);
  heap.idle_slabs.pop_back();
  s.cls = cls;
  s.used = 0;
  s.capacity = capacity;
  heap.with_room[cls].push_back(n);
  ++heap.class_slabs[cls];
  ++heap.empty_slabs[cls];
  return true;
} catch (const std::bad_alloc&) {
  return false;
}

// Slab N, emptied, leaves its class: its pages go back to the kernel.
void idle_slab(size_t n) {
  Slab& s = heap.slabs[n];
  std::vector<size_t>& room = heap.with_room[s.cls];
  room.erase(std::find(room.begin(), room.end(), n));
  --heap.empty_slabs[s.cls];
  --heap.class_slabs[s.cls];
  s.cls = -1;
  s.asked.clear();
  s.given_back.clear();
  if (madvise(s.base, slab_bytes, MADV_DONTNEED) != 0) heap_fault("cannot drop a slab");
  if (!pages_dropped) {
    unpoison(s.base, slab_bytes);
    std::memset(s.base, 0, slab_bytes);
    poison(s.base, slab_bytes);
  }
  heap.idle_slabs.push_back(n);
}
}  // namespace

void* heap_take(size_t bytes) {
  if (bytes > heap_max_block || heap.use.bytes + bytes > heap.limit) return nullptr;
  const int cls = class_of(bytes + gap_bytes);
  if (heap.with_room[cls].empty() && !new_slab(cls)) return nullptr;
  const size_t n = heap.with_room[cls].back();
  Slab& s = heap.slabs[n];
  uint32_t i;
  bool fresh = false;
  if (!s.given_back.empty()) {
    i = s.given_back.back();
    s.given_back.pop_back();
  } else {
    i = uint32_t(s.asked.size());
    s.asked.push_back(not_out);
    fresh = true;
  }
  if (s.used++ == 0) --heap.empty_slabs[cls];
  if (s.used == s.capacity) heap.with_room[cls].pop_back();
  s.asked[i] = uint32_t(bytes);
  uint8_t* block = s.base + size_t(i) * class_bytes[cls];
  unpoison(block, bytes);
  if (!fresh) std::memset(block, 0, bytes);
  ++heap.use.blocks;
  heap.use.bytes += bytes;
  heap.use.peak_bytes = std::max(heap.use.peak_bytes, heap.use.bytes);
  ++heap.use.takes;
  return block;
}

void heap_give(void* block) {
  if (!block) return;
  const uintptr_t p = reinterpret_cast<uintptr_t>(block);
  size_t r = 0;
  while (r < heap.regions.size() &&
         p - reinterpret_cast<uintptr_t>(heap.regions[r].base) >= heap.regions[r].slabs * slab_bytes)
    ++r;
  if (r == heap.regions.size()) heap_fault("a block given back that it never gave");
  const size_t within = size_t(p - reinterpret_cast<uintptr_t>(heap.regions[r].base));
  const size_t n = heap.regions[r].first + within / slab_bytes;
  if (n >= heap.slabs.size() || heap.slabs[n].cls < 0)
    heap_fault("a block given back that it never gave");
  Slab& s = heap.slabs[n];
  const uint32_t size = class_bytes[s.cls];
  const size_t offset = within % slab_bytes;
  const uint32_t i = uint32_t(offset / size);
  if (offset % size != 0 || i >= s.asked.size() || s.asked[i] == not_out)
    heap_fault("a block given back that is not out");
  heap.use.bytes -= s.asked[i];
  --heap.use.blocks;
  s.asked[i] = not_out;
  s.given_back.push_back(i);
  poison(block, size);
  if (s.used-- == s.capacity) heap.with_room[s.cls].push_back(n);
  if (s.used == 0 && heap.empty_slabs[s.cls]++ > 0) idle_slab(n);
}

HeapUse heap_use() { return heap.use; }

void heap_limit(size_t bytes) { heap.limit = bytes; }

void heap_reset() {
  for (const Region& r : heap.regions) {
    unpoison(r.base, r.slabs * slab_bytes);
    munmap(r.base, r.slabs * slab_bytes);
  }
  heap = Heap{};
}
