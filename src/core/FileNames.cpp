// core/FileNames.cpp
#include "core/FileNames.hpp"

#include <cctype>

namespace tav::core {

namespace {

bool is_trimmed(char c) {
    return c == ' ' || c == '.';
}

void trim_end(std::string& text) {
    while (!text.empty() && is_trimmed(text.back())) text.pop_back();
}

bool is_reserved_device(std::string_view stem) {
    std::string upper(stem);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "AUX" || upper == "CON" || upper == "NUL" || upper == "PRN") return true;
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
           upper[3] <= '9';
}

}  // namespace

std::string sanitize_filename(std::string_view text, std::string_view fallback, std::size_t max_length) {
    std::string replaced;
    replaced.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        const bool unsafe = u < 32 || u == 0x7F || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' ||
                            c == '|' || c == '?' || c == '*';
        replaced.push_back(unsafe ? '_' : c);
    }
    std::size_t begin = 0;
    while (begin < replaced.size() && is_trimmed(replaced[begin])) ++begin;
    replaced.erase(0, begin);
    trim_end(replaced);

    // Collapse runs of blanks (the other white space is a control character
    // and already replaced), then cut to `max_length` characters, never inside
    // a UTF-8 sequence.
    std::string out;
    out.reserve(replaced.size());
    std::size_t characters = 0;
    for (std::size_t i = 0; i < replaced.size(); ++i) {
        const char c = replaced[i];
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        const bool starts_character = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (starts_character) {
            if (characters == max_length) break;
            ++characters;
        }
        out.push_back(c);
    }
    trim_end(out);
    if (out.empty()) out = std::string(fallback);
    if (is_reserved_device(std::string_view(out).substr(0, out.find('.')))) out.insert(out.begin(), '_');
    return out;
}

}  // namespace tav::core
