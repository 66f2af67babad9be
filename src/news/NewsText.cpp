#include "news/NewsText.hpp"

#include "core/AsciiTitleCase.hpp"
#include "providers/imports/CsvSampleText.hpp"

namespace tav::news {

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string title_case(std::string_view text) {
    return core::ascii_title_case(text);
}

std::optional<std::string_view> utf8_sig_text(std::string_view bytes) noexcept {
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    if (!providers::imports::is_valid_utf8(bytes)) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace tav::news
