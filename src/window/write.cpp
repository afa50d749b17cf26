// Text and titles.
#include "window/write.h"

#include <string>
#include <vector>

#include "platform/video_bios.h"
#include "screen/display.h"
#include "screen/geometry.h"
#include "screen/notice.h"
#include "screen/transfer.h"
#include "window/activate.h"
#include "window/window.h"

namespace {
// Says what of TEXT, asked for at (R, GIVEN_COL), lands outside the text area of W or is cut off:
// N characters from column C are written.
void notice_text(const Window* w, int r, int given_col, int c, int n, std::string_view text) {
  const int B = w->border;
  // Framed windows never get here with a row at or past their height, because wn_puts has already
  // refused it. Negative rows do, whatever the border.
  if (n > 0 && (r < 0 || (B == 0 && r >= w->height)))
    notice({.kind = TextRowOutside{.row = r, .height = w->height, .border = B}});
  if (n > 0 && given_col < 0)
    notice({.kind = TextStartsLeft{.col = given_col, .width = w->width, .border = B}});
  // N cannot be negative here, since wn_puts caps the column at the width before it shortens the
  // text, so substr gets a valid start.
  if (n < int(text.size()))
    notice({.kind = TextCut{.width = w->width, .col = given_col}, .text = text.substr(size_t(n))});
  const int y = w->row + B / 2 + r, x = w->col + B / 2 + c;
  if (n > 0 && (y < 0 || x < 0)) notice({.kind = TextOffScreen{.screen_row = y, .screen_col = x}});
}
}  // namespace

int wn_puts(Window* w, int r, int c, std::string_view text) {
  // The null test comes first because the attribute and border are read before wn_activate.
  if (!w) wn_check(w, "wn_puts");
  int16_t a = w->attr;
  map_attr(a);
  const int B = w->border;
  // Refusing before wn_activate leaves the stacking order untouched. Adding the whole border keeps
  // a row free below framed text: with 25 rows and a frame at row 20, R = 2 passes (24) and R = 3
  // is refused (25).
  if (w->row + r + B > rows - 1 || (B == 2 && r >= w->height)) {
    notice({.kind = TextRowRefused{.row = r, .height = w->height, .border = B, .screen_row = w->row + B / 2 + r}});
    return 0;
  }
  if (!wn_activate(w)) return 0;
  wn_check(w, "wn_puts");
  int n = int(text.size());
  const int given_col = c;
  // Cut at the right edge; a column past the edge leaves room for nothing, as at the edge.
  if (c > w->width) c = w->width;
  while (n + c > w->width) --n;
  if (noticing()) notice_text(w, r, given_col, c, n, text);
  // The cursor counts from the window's corner, frame included, and moves even when the text is
  // empty or wholly cut.
  w->cur_row = int16_t(B / 2 + r);
  w->cur_col = int16_t(B / 2 + c + n);
  if (n <= 0) return 1;
  std::vector<uint8_t> cells(size_t(n) * 2);
  for (int i = 0; i < n; ++i) {
    cells[2 * i] = uint8_t(text[i]);
    cells[2 * i + 1] = uint8_t(a);
  }
  const int y = w->row + B / 2 + r;
  wns_savres(w->page, y, w->col + B / 2 + c, n, y, far_buf(cells.data(), cells.size()), 0);
  return 1;
}

// Lends ATTR to the window for one wn_puts call, which takes its colour from the record; the old
// value must go back whatever the result.
int wn_putsa(Window* w, int row, int col, std::string_view text, int attr) {
  if (!wn_activate(w)) return 0;
  wn_check(w, "wn_putsa");
  const int16_t kept = w->attr;
  w->attr = int16_t(attr);
  int result;
  {
    const NoticesHeld quiet;  // the operations that draw through here report for themselves
    result = wn_puts(w, row, col, text);
  }
  w->attr = kept;
  return result;
}

int wn_putca(Window* w, int row, int col, int ch, int attr) {
  if (!wn_activate(w)) return 0;
  wn_check(w, "wn_putca");
  // A zero low byte becomes an empty string: no cell changes, but wn_puts still places the cursor.
  const char one[1] = {char(ch & 0xFF)};
  return wn_putsa(w, row, col, std::string_view(one, (ch & 0xFF) ? 1 : 0), attr);
}

int wn_putsc(Window* w, std::string_view text, int row) {
  if (!w) wn_check(w, "wn_puts");
  if (row < 0 || row > w->height) {
    notice({.kind = TextRowRefused{.row = row, .height = w->height, .border = w->border,
                                   .screen_row = w->row + w->border / 2 + row}});
    return 0;
  }
  const int len = int(text.size());
  // Each half rounds down by itself: width 9 and length 4 give column 4 - 2 = 2.
  return wn_puts(w, row, w->width / 2 - len / 2, text);
}

int wn_title(Window* w, std::string_view text, int position) {
  if (!wn_activate(w)) return 0;
  wn_check(w, "wn_title");
  const int span = w->width + w->border, len = int(text.size());
  if (len > span || w->border < 2) {
    notice(w->border < 2 ? Notice{.kind = TitleNoFrame{}, .text = text}
                         : Notice{.kind = TitleTooLong{.length = len, .span = span}, .text = text});
    return 0;
  }
  const int top = w->row, bottom = w->row + w->height + 1;
  // Left and right placement spare the near corner. With col 10, width 20 and 5 characters, span
  // is 22: right covers 26..30 beside the corner at 31, left starts at 11, centre at 19. A text as
  // long as the span stays within the frame only when centred.
  const int right = w->col + span - len - 1, left = w->col + 1, centre = w->col + span / 2 - len / 2;
  int row, col;
  switch (position) {
    case 1: row = top, col = right; break;
    case 2: row = top, col = left; break;
    case 3: row = top, col = centre; break;
    case 4: row = bottom, col = right; break;
    case 5: row = bottom, col = left; break;
    case 6: row = bottom, col = centre; break;
    default: return 0;  // no place is defined for other positions: nothing is written
  }
  if (noticing() && len > 0) {
    if (col < w->col) notice({.kind = TitleOutside{.right = false}, .text = text});
    if (col + len - 1 > w->col + w->width + 1)
      notice({.kind = TitleOutside{.right = true}, .text = text});
    if (col < 0 || col + len - 1 > columns - 1) notice({.kind = TitleOffScreen{}, .text = text});
  }
  for (int i = 0; i < len; ++i)
    put_cell(w->page, cell_word(text[i], w->border_attr), row, col + i);
  park_cursor();
  return 1;
}
