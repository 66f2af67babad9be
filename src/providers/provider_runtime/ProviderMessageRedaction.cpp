// providers/provider_runtime/ProviderMessageRedaction.cpp
#include "providers/provider_runtime/ProviderMessageRedaction.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "providers/provider_runtime/ProviderCredential.hpp"

namespace tav::providers {
namespace {

constexpr std::string_view REDACTED = "[redacted]";
constexpr std::size_t SHORTEST_REDACTED_VALUE = 4;

bool is_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool is_word(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
char lower(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

//! Whether `text` has `word` (lower case) at `at`, in any letter case.
bool has_word_at(std::string_view text, std::size_t at, std::string_view word) noexcept {
    if (text.size() - at < word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (lower(text[at + i]) != word[i]) {
            return false;
        }
    }
    return true;
}

struct TwoWordKey {
    std::string_view first;
    std::array<std::string_view, 2> second;
};
constexpr std::array<TwoWordKey, 6> TWO_WORD_KEYS{{
    {"api", {"key", "secret"}},
    {"access", {"token", ""}},
    {"refresh", {"token", ""}},
    {"request", {"token", ""}},
    {"private", {"key", ""}},
    {"callback", {"data", "query"}},
}};
constexpr std::array<std::string_view, 4> ONE_WORD_KEYS{"authorization", "password", "secret", "signature"};

//! The end of a credential key starting at `at`, or 0 when none starts there.
std::size_t key_end(std::string_view text, std::size_t at) noexcept {
    for (const auto& key : TWO_WORD_KEYS) {
        if (!has_word_at(text, at, key.first)) {
            continue;
        }
        std::size_t next = at + key.first.size();
        for (const std::size_t joiner : {std::size_t{0}, std::size_t{1}}) {
            if (joiner == 1 && (next >= text.size() || (text[next] != '_' && text[next] != '-' && text[next] != ' '))) {
                continue;
            }
            for (const auto second : key.second) {
                if (!second.empty() && has_word_at(text, next + joiner, second)) {
                    return next + joiner + second.size();
                }
            }
        }
    }
    for (const auto word : ONE_WORD_KEYS) {
        if (has_word_at(text, at, word)) {
            return at + word.size();
        }
    }
    return 0;
}

//! The end of "<blanks>[:=]<blanks><value>" after a key ending at `at`, or 0.
std::size_t pair_end(std::string_view text, std::size_t at) noexcept {
    while (at < text.size() && is_space(text[at])) {
        ++at;
    }
    if (at >= text.size() || (text[at] != ':' && text[at] != '=')) {
        return 0;
    }
    ++at;
    while (at < text.size() && is_space(text[at])) {
        ++at;
    }
    const std::size_t value = at;
    while (at < text.size() && !is_space(text[at]) && text[at] != ',' && text[at] != ';') {
        ++at;
    }
    return at > value ? at : 0;
}

std::string redact_pairs(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (i == 0 || !is_word(text[i - 1])) {
            if (const std::size_t key = key_end(text, i); key != 0) {
                if (const std::size_t end = pair_end(text, key); end != 0) {
                    out.append(text.substr(i, key - i)).append("=").append(REDACTED);
                    i = end;
                    continue;
                }
            }
        }
        out.push_back(text[i]);
        ++i;
    }
    return out;
}

std::string redact_queries(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t scheme = 0;
        if (has_word_at(text, i, "http://")) {
            scheme = 7;
        } else if (has_word_at(text, i, "https://")) {
            scheme = 8;
        }
        if (scheme != 0) {
            std::size_t at = i + scheme;
            const std::size_t address = at;
            while (at < text.size() && !is_space(text[at]) && text[at] != '?') {
                ++at;
            }
            if (at > address && at + 1 < text.size() && text[at] == '?' && !is_space(text[at + 1])) {
                std::size_t end = at + 1;
                while (end < text.size() && !is_space(text[end])) {
                    ++end;
                }
                out.append(text.substr(i, at - i)).append("?").append(REDACTED);
                i = end;
                continue;
            }
        }
        out.push_back(text[i]);
        ++i;
    }
    return out;
}

std::string replace_all(std::string text, std::string_view value) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t hit = text.find(value); hit != std::string::npos; hit = text.find(value, from)) {
        out.append(text, from, hit - from).append(REDACTED);
        from = hit + value.size();
    }
    if (from == 0) {
        return text;
    }
    out.append(text, from, std::string::npos);
    return out;
}

}  // namespace

std::string redact_credentials(std::string_view text, const SecretMap* values) {
    std::string result(text);
    if (values != nullptr) {
        std::vector<std::string_view> secrets;
        for (const auto& [key, value] : *values) {
            if (value.reveal().size() >= SHORTEST_REDACTED_VALUE) {
                secrets.push_back(value.reveal());
            }
        }
        std::sort(secrets.begin(), secrets.end(),
                  [](std::string_view a, std::string_view b) { return a.size() != b.size() ? a.size() > b.size() : a < b; });
        secrets.erase(std::unique(secrets.begin(), secrets.end()), secrets.end());
        for (const auto secret : secrets) {
            result = replace_all(std::move(result), secret);
        }
    }
    return redact_queries(redact_pairs(result));
}

std::string sanitize_provider_message(std::optional<std::string_view> message, const ProviderCredential* credential) {
    if (!message || message->empty()) {
        return "Provider operation failed.";
    }
    return redact_credentials(*message, credential != nullptr ? &credential->values : nullptr);
}

std::string sanitize_provider_message(const std::exception& failure, const ProviderCredential* credential) {
    return redact_credentials(failure.what(), credential != nullptr ? &credential->values : nullptr);
}

}  // namespace tav::providers
