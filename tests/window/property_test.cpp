// Random sequences of opens, activations, writes, moves and closes of overlapping windows,
// checked after every step against a model that knows each window's own cells: the screen is
// the base screen with every window's own cells painted from the bottom of the stack up, and
// each window's save buffer is what that painting shows in its rectangle without it and every
// newer window. At the end every window is closed, in random order, and the first screen must
// come back cell for cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "host/text_page.h"
#include "platform/dos_memory.h"
#include "platform/memory.h"
#include "platform/video_bios.h"
#include "support/probe_pc.h"
#include "support/screen_compare.h"
#include "support/test_pc.h"
#include "window/activate.h"
#include "window/clear.h"
#include "window/open_close.h"
#include "window/window.h"
#include "window/write.h"
#include "window_model.h"

namespace {
// A window as the model knows it: where it is and its own cells, row-major over its rectangle.
struct Model {
  Window* handle = nullptr;
  int row = 0, col = 0, width = 0, height = 0, border = 0;
  uint8_t attr = 0;
  std::vector<uint16_t> own;
  Window* owner = nullptr;  // for a shadow: the window it belongs to
  int side = 0;             // for a shadow: 0 the right one, 1 the bottom one
  int cols() const { return width + border; }
  int nrows() const { return height + border; }
};

Model framed_or_plain(int row, int col, int width, int height, int border, uint8_t attr, uint8_t battr) {
  Model m{nullptr, row, col, width, height, border, attr, {}, nullptr, 0};
  Page p = blank_page(0);
  if (border) paint_framed(p, 0, 0, width, height, attr, battr, style_glyphs(2));
  else fill_rect(p, 0, 0, height - 1, width - 1, ' ', attr);
  for (int r = 0; r < m.nrows(); ++r)
    for (int c = 0; c < m.cols(); ++c) m.own.push_back(cell_of(p, r, c));
  return m;
}

void paint(Page& p, const Model& m) {
  for (int r = 0; r < m.nrows(); ++r)
    for (int c = 0; c < m.cols(); ++c) {
      const uint16_t v = m.own[size_t(r * m.cols() + c)];
      set_cell(p, m.row + r, m.col + c, uint8_t(v), uint8_t(v >> 8));
    }
}

// An attribute as a monochrome display shows it (the mapping table, class 7).
uint8_t mono_attr(uint8_t a) {
  const int f = a & 7, b = (a >> 4) & 7, ik = a & 0x88;
  if (f == 0) return uint8_t((b == 7 ? 0x70 : 0x00) | ik);
  if (f == 1) return uint8_t(0x01 | ik);
  if (f == 7) return uint8_t(0x07 | ik);
  return uint8_t((b == 7 ? 0x70 : 0x07) | ik);
}

class World {
 public:
  World(uint32_t seed, const Page& base, bool mono) : rng_(seed), base_(base), mono_(mono) {}

  uint8_t shown(uint8_t a) const { return mono_ ? mono_attr(a) : a; }

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  void step(int n) {
    const int mains = int(mains_.size());
    const int what = pick(0, 9);
    if (mains == 0 || (what <= 1 && mains < 8)) open();
    else if (what <= 3) activate(random_main(), pick(0, 1) == 0);
    else if (what <= 5) write(random_main());
    else if (what <= 7) move(random_main());
    else close(random_main());
    check(n);
  }

  void close_all() {
    std::shuffle(mains_.begin(), mains_.end(), rng_);
    while (!mains_.empty()) close(mains_.back());
  }

  const Page& base() const { return base_; }

  // How often each kind of step happened, so a run that exercises nothing shows.
  struct Counts {
    int opens = 0, refused_opens = 0, shadowed = 0, activations = 0, writes = 0, moves = 0,
        refused_moves = 0, closes = 0, deepest = 0;
  } counts;

 private:
  Window* random_main() { return mains_[size_t(pick(0, int(mains_.size()) - 1))]; }

  size_t index_of(Window* w) const {
    for (size_t i = 0; i < stack_.size(); ++i)
      if (stack_[i].handle == w) return i;
    ADD_FAILURE() << "window not in the model";
    return 0;
  }

  Model& model_of(Window* w) { return stack_[index_of(w)]; }

  void to_top(Window* w) {
    const size_t i = index_of(w);
    Model m = stack_[i];
    stack_.erase(stack_.begin() + long(i));
    stack_.push_back(m);
  }

  // What activating W does to the order: its shadows first, each to the top, then W.
  void model_activation(Window* w) {
    if (!shadows_of(w).empty()) {
      to_top(shadows_of(w)[0]);
      to_top(shadows_of(w)[1]);
    }
    to_top(w);
  }

  std::vector<Window*> shadows_of(Window* w) const {
    std::vector<Window*> s(2, nullptr);
    for (const Model& m : stack_)
      if (m.owner == w) s[size_t(m.side)] = m.handle;
    if (!s[0]) s.clear();
    return s;
  }

  void open() {
    const int kinds[3] = {0, 1000, 500};
    const int kind = kinds[pick(0, 2)];
    const int B = kind == 1000 ? 0 : 2;
    const int width = pick(1, 30), height = pick(1, 10), row = pick(0, 22), col = pick(0, 75);
    constexpr int R = text_page::rows, C = text_page::columns;
    const bool fits = row + height + B <= R && col + width + B <= C &&
                      (kind != 500 || (row + height + B + 1 <= R && col + width + B + 2 <= C));
    ++opened_;
    const uint8_t attr = uint8_t(((opened_ % 7) + 1) << 4 | (opened_ % 15 + 1));
    const uint8_t battr = uint8_t(attr ^ 0x08);
    Window* w = wn_create(kind, row, col, width, height, attr, battr, 0, 0);
    ASSERT_EQ(w != nullptr, fits) << "open " << kind << " at " << row << "," << col << " size "
                                  << width << "x" << height;
    if (!w) {
      ++counts.refused_opens;
      return;
    }
    ++counts.opens;
    if (kind == 500) ++counts.shadowed;
    Model m = framed_or_plain(row, col, width, height, B, shown(attr), shown(battr));
    m.handle = w;
    stack_.push_back(m);
    mains_.push_back(w);
    if (kind == 500) {
      Model r = framed_or_plain(row + 1, col + width + B, 2, height + B, 0, 0, 0);
      r.handle = w->shadow_right;
      r.owner = w;
      Model b = framed_or_plain(row + height + B, col + 2, width + B - 2, 1, 0, 0, 0);
      b.handle = w->shadow_bottom;
      b.owner = w;
      b.side = 1;
      stack_.push_back(r);
      stack_.push_back(b);
    }
  }

  void activate(Window* w, bool by_clear) {
    ++counts.activations;
    model_activation(w);
    if (by_clear) {
      ASSERT_EQ(wn_clr(w), 1);
      Model& m = model_of(w);
      const int b = m.border / 2;
      for (int r = 0; r < m.height; ++r)
        for (int c = 0; c < m.width; ++c) m.own[size_t((b + r) * m.cols() + b + c)] = uint16_t(m.attr << 8 | ' ');
    } else {
      ASSERT_EQ(wn_activate(w), 1);
    }
  }

  void write(Window* w) {
    ++counts.writes;
    model_activation(w);
    Model& m = model_of(w);
    const int r = pick(0, m.height - 1), c = pick(0, m.width - 1);
    std::string text;
    for (int i = pick(1, 5); i > 0; --i) text += char('a' + pick(0, 25));
    const uint8_t attr = uint8_t(pick(1, 0x7F));
    ASSERT_EQ(wn_putsa(w, r, c, text, attr), 1);
    const int b = m.border / 2;
    for (int i = 0; i < int(text.size()) && c + i < m.width; ++i)
      m.own[size_t((b + r) * m.cols() + b + c + i)] = uint16_t(shown(attr) << 8 | uint8_t(text[size_t(i)]));
  }

  void move(Window* w) {
    Model& m = model_of(w);
    const bool shadowed = !shadows_of(w).empty();
    const int row = pick(-1, 24), col = pick(-1, 79);
    const bool fits = row >= 0 && col >= 0 &&
                      row + m.nrows() + (shadowed ? 1 : 0) <= text_page::rows &&
                      col + m.cols() + (shadowed ? 2 : 0) <= text_page::columns;
    ASSERT_EQ(wn_move(w, row, col), w);
    if (!fits) {  // refused: nothing moves, nothing is restacked
      ++counts.refused_moves;
      return;
    }
    ++counts.moves;
    const int B = m.border, W = m.width, H = m.height;
    model_activation(w);
    model_of(w).row = row;
    model_of(w).col = col;
    if (shadowed) {
      const std::vector<Window*> s = shadows_of(w);
      to_top(s[0]);
      model_of(s[0]).row = row + 1;
      model_of(s[0]).col = col + W + B;
      to_top(s[1]);
      model_of(s[1]).row = row + H + B;
      model_of(s[1]).col = col + 2;
    }
  }

  void close(Window* w) {
    const std::vector<Window*> s = shadows_of(w);
    ASSERT_EQ(wn_close(w), 1);
    ++counts.closes;
    for (Window* x : s) stack_.erase(stack_.begin() + long(index_of(x)));
    stack_.erase(stack_.begin() + long(index_of(w)));
    mains_.erase(std::find(mains_.begin(), mains_.end(), w));
  }

  void check(int n) {
    SCOPED_TRACE(testing::Message() << "after step " << n);
    bool links_ok = false;
    const std::vector<Window*> order = stack_bottom_up(&links_ok);
    ASSERT_TRUE(links_ok);
    ASSERT_EQ(order.size(), stack_.size());
    counts.deepest = std::max(counts.deepest, int(stack_.size()));
    Page painted = base_;
    for (size_t i = 0; i < stack_.size(); ++i) {
      const Model& m = stack_[i];
      ASSERT_EQ(order[i], m.handle) << "stack position " << i;
      ASSERT_EQ(m.handle->row, m.row);
      ASSERT_EQ(m.handle->col, m.col);
      // The save buffer holds what the screen would show in the window's rectangle with neither
      // the window nor any newer one on it.
      std::vector<uint8_t> under;
      for (int r = m.row; r < m.row + m.nrows(); ++r)
        for (int c = m.col; c < m.col + m.cols(); ++c) {
          under.push_back(painted[size_t(r * text_page::row_bytes + c * 2)]);
          under.push_back(painted[size_t(r * text_page::row_bytes + c * 2 + 1)]);
        }
      ASSERT_TRUE(std::equal(under.begin(), under.end(), m.handle->save_buf))
          << "save buffer of stack position " << i;
      paint(painted, m);
    }
    // The screen is the base screen with every window painted on it from the bottom of the stack
    // up: each window shows wherever no newer one covers it.
    const Page* shown = nullptr;
    Page now;
    {
      const uint8_t* p = far_bytes(far_mem(bios_video_segment(), 0), text_page::page_bytes);
      now.assign(p, p + text_page::page_bytes);
      shown = &now;
    }
    ASSERT_TRUE(same_screen(painted, *shown));
    ASSERT_EQ(dos_free_paragraphs(), 32768u);
  }

  std::mt19937 rng_;
  Page base_;
  bool mono_;
  std::vector<Model> stack_;   // bottom first, shadows included
  std::vector<Window*> mains_;  // the windows a script could name
  int opened_ = 0;
};
}  // namespace

TEST(WindowProperty, RandomSequencesKeepEverySaveBufferAndTheScreenTrue) {
  struct Run {
    uint32_t seed;
    Display display;
    int steps;
  } runs[] = {{1, Display::ega, 400}, {2, Display::ega, 400}, {3, Display::ega, 400},
              {4, Display::mono, 300}, {5, Display::cga, 150}};
  for (const Run& run : runs) {
    SCOPED_TRACE(testing::Message() << "seed " << run.seed);
    ProbePc pc({.display = run.display, .screen = pattern_page()});
    World world(run.seed, pattern_page(), run.display == Display::mono);
    for (int n = 1; n <= run.steps && !testing::Test::HasFatalFailure(); ++n) world.step(n);
    if (testing::Test::HasFatalFailure()) return;
    const World::Counts c = world.counts;
    EXPECT_GT(c.opens, 10);
    EXPECT_GT(c.refused_opens, 0);
    EXPECT_GT(c.shadowed, 2);
    EXPECT_GT(c.activations, 10);
    EXPECT_GT(c.writes, 10);
    EXPECT_GT(c.moves, 5);
    EXPECT_GT(c.refused_moves, 5);
    EXPECT_GT(c.closes, 5);
    EXPECT_GE(c.deepest, 6);
    world.close_all();
    EXPECT_EQ(top_window, nullptr);
    EXPECT_TRUE(same_screen(world.base(), pc.page0()));
  }
}
