// Reading the board file and checking a board's credentials.
#include "session/board_file.h"

#include "platform/door_error.h"
#include "platform/files.h"

namespace {

constexpr std::size_t longest_tag = 8;
constexpr std::size_t shortest_secret = 12;
constexpr std::size_t longest_secret = 64;

bool tag_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

bool valid_tag(std::string_view tag) {
    if (tag.empty() || tag.size() > longest_tag)
        return false;
    for (char c : tag)
        if (!tag_character(c))
            return false;
    return true;
}

bool valid_secret(std::string_view secret) {
    if (secret.size() < shortest_secret || secret.size() > longest_secret)
        return false;
    for (char c : secret)
        if (c <= ' ' || c > '~')
            return false;
    return true;
}

}  // namespace

BoardFile read_board_file(const std::string& name) {
    BoardFile read;
    std::vector<Board>& boards = read.boards;
    try {
        platform::TextFileReader file(name, platform::Secrecy::secrets);
        while (!file.at_end()) {
            std::string line = file.read_line();
            if (line.empty() || line[0] == '#')
                continue;
            std::size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            Board board{line.substr(0, colon), line.substr(colon + 1)};
            if (!valid_tag(board.tag) || !valid_secret(board.secret))
                continue;
            bool listed = false;
            for (const Board& earlier : boards) listed = listed || earlier.tag == board.tag;
            if (!listed)
                boards.push_back(board);
        }
    } catch (DoorError& failure) {
        if (failure.code == error_code::file_not_found ||
            failure.code == error_code::path_not_found) {
            read.fault = "no board file " + name;
        } else {
            failure.name_subject("board file");
            read.fault = failure.what();
        }
    }
    return read;
}

bool secrets_equal(std::string_view a, std::string_view b) {
    // Every byte of the longer is looked at whatever the others hold; a difference in
    // length counts as a difference too.
    std::size_t longer = a.size() > b.size() ? a.size() : b.size();
    volatile unsigned char differs = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < longer; ++i) {
        unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        differs = differs | static_cast<unsigned char>(x ^ y);
    }
    return differs == 0;
}

BoardVerdict check_board(const std::vector<Board>& boards, std::string_view credentials) {
    BoardVerdict verdict;
    // Without a colon the whole field may be a secret sent alone: it is no tag.
    std::size_t colon = credentials.find(':');
    if (colon == std::string_view::npos)
        return verdict;
    verdict.tag = std::string(credentials.substr(0, colon));
    std::string_view secret = credentials.substr(colon + 1);
    for (const Board& board : boards) {
        if (board.tag != verdict.tag)
            continue;
        verdict.check =
            secrets_equal(secret, board.secret) ? BoardCheck::known : BoardCheck::wrong_secret;
        return verdict;
    }
    return verdict;
}
