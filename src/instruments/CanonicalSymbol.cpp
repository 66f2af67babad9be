// instruments/CanonicalSymbol.cpp
#include "instruments/CanonicalSymbol.hpp"

#include "core/IsoTime.hpp"

namespace tav::instruments {

namespace {

char ascii_upper(char c) noexcept {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char ascii_lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

template <char (*Case)(char) noexcept>
std::string normalized(std::string_view text) {
    const std::string_view trimmed = core::trim_ascii(text);
    std::string out;
    out.reserve(trimmed.size());
    for (const char c : trimmed) {
        if (c != '/' && c != '_' && c != ' ') {
            out.push_back(Case(c));
        }
    }
    return out;
}

}  // namespace

std::string normalize_symbol_id(std::string_view text) {
    return normalized<ascii_upper>(text);
}

std::string normalize_lookup_key(std::string_view text) {
    // Lower case of the upper-case id; for the ASCII letters the two steps are one.
    return normalized<ascii_lower>(text);
}

SymbolStatus normalize_symbol_status(const std::optional<core::EnumOrText<SymbolStatus>>& value) noexcept {
    if (!value) {
        return SymbolStatus::INACTIVE;
    }
    return value->member().value_or(SymbolStatus::INACTIVE);
}

std::string SymbolProviderMapping::normalized_provider() const {
    return normalize_lookup_key(provider_id);
}

std::vector<std::string> SymbolProviderMapping::lookup_keys() const {
    std::vector<std::string> keys;
    keys.reserve(2 + aliases.size());
    const auto add = [&keys](const std::string& value) {
        if (!value.empty()) {
            keys.push_back(normalize_lookup_key(value));
        }
    };
    add(provider_symbol);
    add(provider_specific_id);
    for (const auto& alias : aliases) {
        add(alias);
    }
    return keys;
}

const std::string& CanonicalSymbol::display_name() const noexcept {
    return metadata.display_name.empty() ? symbol_id : metadata.display_name;
}

SymbolStatus CanonicalSymbol::status() const noexcept {
    return core::try_parse_enum<SymbolStatus>(metadata.status).value_or(SymbolStatus::INACTIVE);
}

bool CanonicalSymbol::matches_text(std::string_view text) const {
    const std::string query = normalize_lookup_key(text);
    if (query.empty()) {
        return true;
    }
    bool found = false;
    for_each_searched_value([&](std::string_view value) {
        if (!found && !value.empty() && normalize_lookup_key(value).find(query) != std::string::npos) {
            found = true;
        }
    });
    return found;
}

}  // namespace tav::instruments
