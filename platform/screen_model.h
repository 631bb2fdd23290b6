// The sysop's local PC text screen as a model: 80 x 25 cells of a byte and a colour
// attribute, the cursor, the scrolling text window and the current colours.
//
// Rows and columns count from 1, as on the PC. The model is the truth: the logic
// changes only the model, and the console renderer (when there is a terminal) draws
// it. Bytes are stored as they are; the renderer shows each one as its code page 437
// glyph, so no byte written here ever reaches the terminal as a control code.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

constexpr int screen_rows = 25;
constexpr int screen_columns = 80;

// One screen cell. attribute is the PC attribute byte: bits 0-3 foreground
// (8-15 bright), bits 4-6 background, bit 7 blinking.
struct ScreenCell {
    std::uint8_t byte = ' ';
    std::uint8_t attribute = 0x07;
    bool operator==(const ScreenCell&) const = default;
};

// PC attribute byte for a foreground 0-31 (16-31 blinking) and a background 0-7.
std::uint8_t pc_attribute(int foreground, int background);

// The 80 cells of one row.
using ScreenRow = std::array<ScreenCell, screen_columns>;

// Who hears of what leaves the screen: each row that scrolls out at the top of a
// window starting on row 1, and each clearing of the window. The console keeps
// those rows as the history that a terminal taller than the screen shows above it;
// the logic never sees them.
struct ScrollWatch {
    std::function<void(const ScreenRow&)> row_scrolled_out;
    std::function<void()> window_cleared;
};

// Where the cursor stands, with a wrap held after column 80: what must be put
// back for an interrupted output to go on exactly where it was.
struct CursorState {
    int row = 1;
    int column = 1;
    bool wrap_pending = false;
};

class ScreenModel {
  public:
    ScreenModel();

    // Write bytes at the cursor in the current colours. After column 80 the next byte
    // goes to column 1 of the next row (scrolling the window when on its last row);
    // the wrap is held until that next byte, so a full row leaves no empty row behind.
    void write_text(std::string_view bytes);
    // Cursor to column 1 of the next row, scrolling the window when on its last row.
    void new_line();
    // Clear the text window to blanks in the current colours; cursor to its top left.
    void clear_window();
    // Scrolling window over rows top..bottom; puts the cursor at (top, 1).
    void set_window(int top, int bottom);
    // One column left; from column 1 to column 80 of the row above, except on the
    // window's top row, where the cursor stays.
    void cursor_left();
    void set_cursor(int row, int column);
    CursorState saved_cursor() const { return {row_, column_, wrap_pending_}; }
    void restore_cursor(const CursorState& cursor);
    void set_color(int foreground, int background);
    void set_cursor_visible(bool visible);
    // Whether the sysop's screen shows the text window, the mirror of the caller's
    // screen (off while he is not snooping). The window is written all the same,
    // so that showing it again shows the caller's screen as it stands.
    void set_window_shown(bool shown);
    void watch_scrolling(ScrollWatch watch) { watch_ = std::move(watch); }

    int cursor_row() const { return row_; }
    int cursor_column() const { return column_; }
    int window_top() const { return window_top_; }
    int window_bottom() const { return window_bottom_; }
    std::uint8_t attribute() const { return attribute_; }
    bool cursor_visible() const { return cursor_visible_; }
    bool window_shown() const { return window_shown_; }
    const ScreenCell& cell(int row, int column) const;
    // The cells of one row.
    const ScreenRow& row(int row) const;
    // The 80 bytes of one row.
    std::string row_text(int row) const;
    // All 25 rows, each ended by '\n', trailing blanks removed: for test comparisons.
    std::string dump() const;
    // Grows on every change; the renderer redraws when it differs from what it drew.
    std::uint64_t generation() const { return generation_; }

  private:
    void scroll_window();
    void advance_row();

    std::array<ScreenRow, screen_rows> cells_;
    int row_ = 1;
    int column_ = 1;
    bool wrap_pending_ = false;  // column 80 was written; the next byte wraps first
    int window_top_ = 1;
    int window_bottom_ = screen_rows;
    std::uint8_t attribute_ = 0x07;
    bool cursor_visible_ = true;
    bool window_shown_ = true;
    ScrollWatch watch_;
    std::uint64_t generation_ = 0;
};

}  // namespace platform
