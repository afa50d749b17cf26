// Bringing the whole system back to power-on between tests.
#include "support/test_pc.h"

#include "platform/memory.h"
#include "platform/video_bios.h"
#include "player/player.h"
#include "screen/display.h"
#include "screen/transfer.h"
#include "window/clear.h"
#include "window/snapshot.h"
#include "window/window.h"

void reset_system() {
  for (Window* w = top_window; w;) {
    Window* below = w->below;
    delete[] w->save_buf;
    delete w;
    w = below;
  }
  window_stack_reset();
  snapshot_reset();
  clear_reset();
  transfer_reset();
  display_reset();
  player_reset();
  pc_reset();
}

TestPc::TestPc(TestPcOptions options) : host_(options.host) {
  reset_system();
  PcConfig config;
  config.display = options.display;
  config.dos_paragraphs = options.dos_paragraphs;
  config.initial_page0 = options.screen;
  pc_start(&host_, config);
}

TestPc::~TestPc() { reset_system(); }

std::vector<uint8_t> TestPc::page0() const {
  const uint8_t* p = far_bytes(far_mem(bios_video_segment(), 0), 4000);
  return std::vector<uint8_t>(p, p + 4000);
}

uint16_t TestPc::cell(int row, int col) const {
  return peek16(bios_video_segment(), uint16_t(row * 160 + col * 2));
}

std::string TestPc::text(int row, int col, int count) const {
  std::string s;
  for (int i = 0; i < count; ++i) s += char(cell(row, col + i) & 0xFF);
  return s;
}
