// The page's program's anonymous mappings: fresh memory from the top of the heap, zero already.
//
// Emscripten's C library makes an anonymous mapping out of a block of its allocator and clears
// it, since the block may have been used before. The program maps two such regions as it starts
// (the PC's address space, over a megabyte, and the heap's first region, a megabyte), and their
// clearing cost the first frame more than a millisecond. WebAssembly memory reads as zero where
// nothing was ever written, and the break (sbrk) only moves up (the allocator takes its memory
// there too, and never gives any back), so what sbrk hands out was never written: a mapping
// taken from there needs no clearing. Such a mapping is never given back to anyone (munmap of it
// succeeds and keeps the memory); the program keeps what it maps for good anyway. Mappings of
// files and at fixed addresses are refused: the program makes none.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {
// Mappings begin on a page of WebAssembly memory, as the library's did.
constexpr uintptr_t mapping_alignment = 65536;
}  // namespace

extern "C" {
// A mapping of LENGTH bytes that read as zero, at the break; MAP_FAILED with errno set when it
// is not anonymous, is fixed, or there is no memory for it.
void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
  (void)addr, (void)prot, (void)fd, (void)offset;
  if (!(flags & MAP_ANONYMOUS) || (flags & MAP_FIXED)) {
    errno = ENODEV;
    return MAP_FAILED;
  }
  if (length == 0 || length > SIZE_MAX / 2) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  const uintptr_t brk = reinterpret_cast<uintptr_t>(sbrk(0));
  const uintptr_t pad = (mapping_alignment - brk % mapping_alignment) % mapping_alignment;
  void* got = sbrk(intptr_t(pad + length));
  if (got == reinterpret_cast<void*>(-1)) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  return static_cast<uint8_t*>(got) + pad;
}

// Ends a mapping: its memory stays where it is, unused (0).
int munmap(void* addr, size_t length) {
  (void)addr, (void)length;
  return 0;
}
}
