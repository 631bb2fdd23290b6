// The PC text screen model; see screen_model.h for its coordinate rules.
#include "platform/screen_model.h"

#include <algorithm>

namespace platform {

std::uint8_t pc_attribute(int foreground, int background) {
    int blink = foreground >= 16 ? 0x80 : 0;
    int fg = foreground & 0x0F;
    int bg = background & 0x07;
    return static_cast<std::uint8_t>(blink | (bg << 4) | fg);
}

ScreenModel::ScreenModel() {
    for (auto& row : cells_) row.fill(ScreenCell{});
}

void ScreenModel::write_text(std::string_view bytes) {
    for (unsigned char byte : bytes) {
        if (wrap_pending_) {
            wrap_pending_ = false;
            column_ = 1;
            advance_row();
        }
        cells_[row_ - 1][column_ - 1] = ScreenCell{byte, attribute_};
        if (column_ == screen_columns)
            wrap_pending_ = true;
        else
            ++column_;
    }
    ++generation_;
}

void ScreenModel::new_line() {
    wrap_pending_ = false;
    column_ = 1;
    advance_row();
    ++generation_;
}

void ScreenModel::advance_row() {
    if (row_ == window_bottom_)
        scroll_window();
    else if (row_ < screen_rows)
        ++row_;
}

void ScreenModel::scroll_window() {
    if (window_top_ == 1 && watch_.row_scrolled_out)
        watch_.row_scrolled_out(cells_[0]);
    for (int r = window_top_; r < window_bottom_; ++r) cells_[r - 1] = cells_[r];
    cells_[window_bottom_ - 1].fill(ScreenCell{' ', attribute_});
}

void ScreenModel::clear_window() {
    for (int r = window_top_; r <= window_bottom_; ++r)
        cells_[r - 1].fill(ScreenCell{' ', attribute_});
    if (watch_.window_cleared)
        watch_.window_cleared();
    row_ = window_top_;
    column_ = 1;
    wrap_pending_ = false;
    ++generation_;
}

void ScreenModel::set_window(int top, int bottom) {
    window_top_ = std::clamp(top, 1, screen_rows);
    window_bottom_ = std::clamp(bottom, window_top_, screen_rows);
    row_ = window_top_;
    column_ = 1;
    wrap_pending_ = false;
    ++generation_;
}

void ScreenModel::cursor_left() {
    if (wrap_pending_) {
        // The cursor stands after column 80: one left is column 80 itself.
        wrap_pending_ = false;
    } else if (column_ > 1) {
        --column_;
    } else if (row_ != window_top_ && row_ > 1) {
        --row_;
        column_ = screen_columns;
    }
    ++generation_;
}

void ScreenModel::set_cursor(int row, int column) {
    row_ = std::clamp(row, 1, screen_rows);
    column_ = std::clamp(column, 1, screen_columns);
    wrap_pending_ = false;
    ++generation_;
}

void ScreenModel::restore_cursor(const CursorState& cursor) {
    set_cursor(cursor.row, cursor.column);
    wrap_pending_ = cursor.wrap_pending && column_ == screen_columns;
}

void ScreenModel::set_color(int foreground, int background) {
    attribute_ = pc_attribute(foreground, background);
}

void ScreenModel::set_cursor_visible(bool visible) {
    cursor_visible_ = visible;
    ++generation_;
}

void ScreenModel::set_window_shown(bool shown) {
    window_shown_ = shown;
    ++generation_;
}

const ScreenCell& ScreenModel::cell(int row, int column) const {
    return cells_[std::clamp(row, 1, screen_rows) - 1][std::clamp(column, 1, screen_columns) - 1];
}

const ScreenRow& ScreenModel::row(int row) const {
    return cells_[std::clamp(row, 1, screen_rows) - 1];
}

std::string ScreenModel::row_text(int row) const {
    std::string text;
    for (const ScreenCell& c : cells_[std::clamp(row, 1, screen_rows) - 1])
        text.push_back(static_cast<char>(c.byte));
    return text;
}

std::string ScreenModel::dump() const {
    std::string text;
    for (int r = 1; r <= screen_rows; ++r) {
        std::string line = row_text(r);
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + '\n';
    }
    return text;
}

}  // namespace platform
