// The one decimal-number reader of the program.
#include "session/parse_number.h"

#include <cstdlib>
#include <string_view>

namespace {

// The text with blanks, tabs, CR and LF taken out: they are skipped wherever they stand.
std::string without_blanks(const std::string& text) {
    std::string packed;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            packed.push_back(c);
    return packed;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

double read_radix(std::string_view digits, int radix) {
    double value = 0;
    for (char c : digits) {
        int d;
        if (is_digit(c))
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            break;
        if (d >= radix)
            break;
        value = value * radix + d;
    }
    return value;
}

}  // namespace

double parse_number(const std::string& text) {
    std::string t = without_blanks(text);
    if (t.size() >= 2 && t[0] == '&') {
        char kind = t[1];
        if (kind == 'H' || kind == 'h')
            return read_radix(std::string_view(t).substr(2), 16);
        if (kind == 'O' || kind == 'o')
            return read_radix(std::string_view(t).substr(2), 8);
        return 0;
    }
    std::size_t i = 0;
    double sign = 1;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        if (t[i] == '-')
            sign = -1;
        ++i;
    }
    std::string mantissa;
    bool point = false;
    bool digits = false;
    for (; i < t.size(); ++i) {
        if (is_digit(t[i])) {
            mantissa.push_back(t[i]);
            digits = true;
        } else if (t[i] == '.' && !point) {
            mantissa.push_back('.');
            point = true;
        } else {
            break;
        }
    }
    if (!digits)
        return 0;
    long exponent = 0;
    if (i < t.size() && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
        std::size_t j = i + 1;
        long exponent_sign = 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) {
            if (t[j] == '-')
                exponent_sign = -1;
            ++j;
        }
        long e = 0;
        bool exponent_digits = false;
        for (; j < t.size() && is_digit(t[j]); ++j) {
            if (e < 10000)
                e = e * 10 + (t[j] - '0');
            exponent_digits = true;
        }
        if (exponent_digits)
            exponent = exponent_sign * e;
    }
    std::string literal = mantissa + "e" + std::to_string(exponent);
    return sign * std::strtod(literal.c_str(), nullptr);
}
