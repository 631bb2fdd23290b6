// How a sysop's terminal of any size shows the 80 x 25 screen model.
//
// The status rows (the model's rows below its text window) go on the terminal's
// last rows; the rows above them are the mirror of the caller's screen. The mirror
// holds the rows scrolled out of the window since it was last cleared, followed by
// the window's own rows, as a taller screen would have kept them: from the top while
// they fit, else the newest, so that the mirror fills the terminal. A mirror shorter
// than the window shows the window's rows nearest the cursor, so the newest text is
// in sight. A terminal too small for all this shows what fits: the status rows from
// the bottom up, then the mirror; the columns from the left.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "platform/screen_model.h"

namespace platform {

// The rows scrolled out of a screen model's window since the window was last
// cleared, oldest first, as many as a tall terminal can show.
class ScrollHistory {
  public:
    static constexpr std::size_t limit = 200;

    // Keep the rows that scroll out of `screen` from now on.
    void watch(ScreenModel& screen);
    void add(const ScreenRow& row);
    void clear() { rows_.clear(); }
    int size() const { return static_cast<int>(rows_.size()); }
    // Row `index`, 0 the oldest.
    const ScreenRow& row(int index) const { return rows_[static_cast<std::size_t>(index)]; }

  private:
    std::deque<ScreenRow> rows_;
};

// What each row of the terminal shows, top to bottom, and where the cursor goes.
struct ConsoleView {
    std::vector<const ScreenRow*> rows;  // null: a blank row
    int cursor_row = -1;                 // from 0 at the top; -1: not on the terminal
};

// The view of `screen` and its `history` on a terminal of `terminal_rows` rows.
ConsoleView lay_out(const ScreenModel& screen, const ScrollHistory& history, int terminal_rows);

}  // namespace platform
