// The board file SIDERIX.BRD of a door server: the boards whose callers may come
// in over rlogin, one line per board, "TAG:SECRET".
//
// A tag is 1 to 8 letters, digits, '-' or '_' (it is stored with each caller's
// name, and must leave room for it); a secret is 12 to 64 visible ASCII characters,
// no blanks. Blank lines and lines beginning with '#' are comments; any other line
// that is not of that form is passed over, so its board is not known; of two lines
// with one tag the first counts. A board sends "TAG:SECRET" as the rlogin client
// user name. A file that others may read, or that anyone but the door's user or root
// may change, gives no boards at all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Board {
    std::string tag;
    std::string secret;
};

// The board file as read: its boards, or why it gives none.
struct BoardFile {
    std::vector<Board> boards;
    // Why no board may come in, for the log: "no board file SIDERIX.BRD" when it is
    // missing, else the failure in words (unreadable, or others may read or change
    // it); "" when it was read.
    std::string fault;
};

// The boards of the file `name`. It holds every board's secret, so it is read only
// when it is the door's own (platform::Secrecy::secrets).
BoardFile read_board_file(const std::string& name);

// What a board's credentials come to.
enum class BoardCheck {
    known,          // the tag is listed and the secret is its own
    unknown_board,  // no such tag (or no tag at all)
    wrong_secret,   // the tag is listed, the secret is not its own
};

struct BoardVerdict {
    BoardCheck check = BoardCheck::unknown_board;
    std::string tag;  // the tag as sent, up to the first ':'; "" without a ':'
};

// Check "TAG:SECRET" against the boards. The secret is compared in time that does
// not depend on where it differs from the board's.
BoardVerdict check_board(const std::vector<Board>& boards, std::string_view credentials);

// Whether two secrets are equal, in time that depends only on their lengths.
bool secrets_equal(std::string_view a, std::string_view b);
