// The word wrap on any text: no line is wider than 80 columns, and the bytes other
// than blanks come out in order, none lost and none added (a break drops only the
// blank it is made at, the indent adds only blanks).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "horoscope/print_wrapped.h"

namespace {

std::string without_blanks(const std::string& text) {
    std::string kept;
    for (char c : text)
        if (c != ' ')
            kept.push_back(c);
    return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string kept;
    for (const std::string& line : wrapped_lines(text)) {
        if (line.size() > 80)
            fuzz_support::fail("a line of " + std::to_string(line.size()) + " columns");
        kept += without_blanks(line);
    }
    if (kept != without_blanks(text))
        fuzz_support::fail("the bytes other than blanks differ");
    return 0;
}
