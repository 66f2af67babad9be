// core/SharedText.cpp
#include "core/SharedText.hpp"

#include <array>
#include <ostream>

#include <nlohmann/json.hpp>

namespace tav::core {

namespace {

// The texts made last on this thread, a few per hash: a text equal to one
// of them shares its block. Small, so that it holds next to nothing alive;
// a few ways per hash, so that the dozen values a record repeats do not
// push one another out.
constexpr std::size_t RECENT_SETS = 64;
constexpr std::size_t RECENT_WAYS = 4;

struct RecentTexts {
    std::array<std::array<SharedText, RECENT_WAYS>, RECENT_SETS> sets;
    std::array<std::uint8_t, RECENT_SETS> next{};
};

RecentTexts& recent_texts() {
    thread_local RecentTexts recent;
    return recent;
}

}  // namespace

SharedText::SharedText(std::string_view text) {
    if (text.empty()) return;
    RecentTexts& recent = recent_texts();
    const std::size_t set = std::hash<std::string_view>{}(text) % RECENT_SETS;
    for (const SharedText& way : recent.sets[set]) {
        if (way.block_ != nullptr && std::string_view(way.block_->text) == text) {
            block_ = way.block_;
            retain();
            return;
        }
    }
    auto* made = new Block;
    try {
        made->text.assign(text);
    } catch (...) {
        delete made;
        throw;
    }
    block_ = made;
    std::uint8_t& next = recent.next[set];
    recent.sets[set][next] = *this;
    next = static_cast<std::uint8_t>((next + 1) % RECENT_WAYS);
}

const std::string& SharedText::empty_text() noexcept {
    static const std::string empty;
    return empty;
}

void SharedText::release() noexcept {
    if (block_ != nullptr && block_->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
    block_ = nullptr;
}

std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.str(); }

void to_json(nlohmann::ordered_json& out, const SharedText& text) { out = text.str(); }
void to_json(nlohmann::json& out, const SharedText& text) { out = text.str(); }
void from_json(const nlohmann::ordered_json& in, SharedText& text) { text = in.get<std::string>(); }
void from_json(const nlohmann::json& in, SharedText& text) { text = in.get<std::string>(); }

}  // namespace tav::core
