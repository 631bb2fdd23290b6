// Small text conversions every layer uses: numbers as text, upper-casing and the
// capitalising of names.
#include "session/text_conversions.h"

#include <cmath>
#include <cstdio>

std::string decimal_text(double value) {
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        char text[32];
        std::snprintf(text, sizeof text, "%.0f", value);
        return std::string(text) == "-0" ? "0" : text;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", value);
    return text;
}

std::string number_text(long value) {
    std::string text(1, ' ');
    text += std::to_string(value);
    return text;
}

std::string upper_case(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return text;
}

void capitalize_name(std::string& text) {
    bool word_start = true;
    for (char& c : text) {
        bool small = c >= 'a' && c <= 'z';
        bool capital = c >= 'A' && c <= 'Z';
        if (word_start && small)
            c = static_cast<char>(c - 32);
        if (!word_start && capital)
            c = static_cast<char>(c + 32);
        word_start = !(small || capital);
    }
}
