// core/SharedText.cpp
#include "core/SharedText.hpp"

#include <array>
#include <cstdint>
#include <mutex>
#include <new>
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

// Guards the slots' free list and the making of chunks; a slot is read
// without it (a text holds its slot, so the slot does not change under it).
constinit std::mutex slots_mutex;
// The first slot never used, and the last slot given back (0: none), each
// given-back slot holding the one given back before it, marked by a low bit
// no block's address has.
std::uint32_t unused_slot = 1;
std::uint32_t free_slot = 0;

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
        if (way.slot_ != 0 && std::string_view(block_at(way.slot_)->text) == text) {
            slot_ = way.slot_;
            retain();
            return;
        }
    }
    auto* made = new Block;
    try {
        made->text.assign(text);
        slot_ = take_slot(made);
    } catch (...) {
        delete made;
        throw;
    }
    std::uint8_t& next = recent.next[set];
    recent.sets[set][next] = *this;
    next = static_cast<std::uint8_t>((next + 1) % RECENT_WAYS);
}

const std::string& SharedText::empty_text() noexcept {
    static const std::string empty;
    return empty;
}

std::atomic<SharedText::Slot*> SharedText::chunks_[SharedText::CHUNKS];

std::uint32_t SharedText::take_slot(Block* block) {
    const std::lock_guard lock(slots_mutex);
    std::uint32_t slot = free_slot;
    if (slot != 0) {
        Slot& place = chunks_[slot >> CHUNK_SHIFT].load(std::memory_order_relaxed)[slot & (CHUNK_SLOTS - 1)];
        const auto marked = reinterpret_cast<std::uintptr_t>(place.load(std::memory_order_relaxed));
        free_slot = static_cast<std::uint32_t>(marked >> 1);
        place.store(block, std::memory_order_release);
        return slot;
    }
    slot = unused_slot;
    const std::size_t chunk = slot >> CHUNK_SHIFT;
    if (chunk >= CHUNKS) throw std::bad_alloc();
    if (chunks_[chunk].load(std::memory_order_relaxed) == nullptr) {
        chunks_[chunk].store(new Slot[CHUNK_SLOTS](), std::memory_order_release);
    }
    chunks_[chunk].load(std::memory_order_relaxed)[slot & (CHUNK_SLOTS - 1)].store(block, std::memory_order_release);
    ++unused_slot;
    return slot;
}

void SharedText::give_back_slot(std::uint32_t slot) noexcept {
    const std::lock_guard lock(slots_mutex);
    Slot& place = chunks_[slot >> CHUNK_SHIFT].load(std::memory_order_relaxed)[slot & (CHUNK_SLOTS - 1)];
    place.store(reinterpret_cast<Block*>((static_cast<std::uintptr_t>(free_slot) << 1) | 1U),
                std::memory_order_relaxed);
    free_slot = slot;
}

void SharedText::release() noexcept {
    if (slot_ != 0) {
        Block* block = block_at(slot_);
        if (block->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete block;
            give_back_slot(slot_);
        }
    }
    slot_ = 0;
}

std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.str(); }

void to_json(nlohmann::ordered_json& out, const SharedText& text) { out = text.str(); }
void to_json(nlohmann::json& out, const SharedText& text) { out = text.str(); }
void from_json(const nlohmann::ordered_json& in, SharedText& text) { text = in.get<std::string>(); }
void from_json(const nlohmann::json& in, SharedText& text) { text = in.get<std::string>(); }

}  // namespace tav::core
