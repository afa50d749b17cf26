// Bringing the whole system back to power-on between tests, and reading the screen of the PC.
// The floors above the platform are reset by the reset_*.cpp of the floor a test binary stands
// on, so that the platform's tests link the platform alone.
#include "support/test_pc.h"

#include <cstdio>
#include <cstdlib>

#include "host/text_page.h"
#include "platform/heap.h"
#include "platform/memory.h"
#include "platform/video_bios.h"

void reset_system() {
  reset_floors_above_platform();
  // Every block of the heap belongs to an open window or a line of the script, and both are
  // given back now: one still out was lost by whatever took it.
  if (const HeapUse left = heap_use(); left.blocks != 0) {
    std::fprintf(stderr, "reset_system: %zu blocks (%zu bytes) of the heap were never given back\n",
                 left.blocks, left.bytes);
    std::abort();
  }
  heap_reset();
  pc_reset();
}

void start_test_pc(Host* host, const TestPcOptions& options) {
  reset_system();
  pc_start(host, PcConfig{.display = options.display,
                          .dos_paragraphs = options.dos_paragraphs,
                          .initial_page0 = options.screen});
}

std::vector<uint8_t> video_page0() {
  const uint8_t* p = far_bytes(far_mem(bios_video_segment(), 0), text_page::page_bytes);
  return std::vector<uint8_t>(p, p + text_page::page_bytes);
}

uint16_t video_cell(int row, int col) {
  return peek16(bios_video_segment(), uint16_t(row * text_page::row_bytes + col * 2));
}

std::string video_text(int row, int col, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += char(video_cell(row, col + i) & 0xFF);
  return s;
}

std::vector<uint8_t> pattern_page() {
  std::vector<uint8_t> p(text_page::page_bytes);
  for (int i = 0; i < text_page::cells; ++i) {
    p[2 * i] = uint8_t('A' + (i % 53) % 26 + ((i % 53) >= 26 ? 32 : 0));
    p[2 * i + 1] = uint8_t(0x10 + i % 97);
  }
  return p;
}
