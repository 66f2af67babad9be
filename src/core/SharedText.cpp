// core/SharedText.cpp
#include "core/SharedText.hpp"

#include <array>
#include <ostream>

#include <nlohmann/json.hpp>

namespace tav::core {

namespace {

// The texts made last on this thread, by hash: a text equal to one of them
// shares its block. Small, so that it holds next to nothing alive.
constexpr std::size_t RECENT_TEXTS = 64;

struct RecentTexts {
    std::array<SharedText, RECENT_TEXTS> slots;
};

RecentTexts& recent_texts() {
    thread_local RecentTexts recent;
    return recent;
}

}  // namespace

SharedText::SharedText(std::string_view text) {
    if (text.empty()) return;
    SharedText& slot = recent_texts().slots[std::hash<std::string_view>{}(text) % RECENT_TEXTS];
    if (slot.block_ != nullptr && std::string_view(slot.block_->text) == text) {
        block_ = slot.block_;
        retain();
        return;
    }
    auto* made = new Block;
    try {
        made->text.assign(text);
    } catch (...) {
        delete made;
        throw;
    }
    block_ = made;
    slot = *this;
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
