// core/SharedText.hpp
//
// An immutable text held by reference: four bytes wide, nothing allocated
// for the empty text, and copies share one block. For the text fields of
// records kept by the hundred thousand whose values repeat from record to
// record (policy, profile and product identities, versions, currencies,
// states): a std::string member costs 32 bytes each and a heap block for
// every text longer than fifteen characters, in every record. A text holds
// the number of its block's slot in a process-wide table rather than the
// block's address, half a pointer: a record holding a few dozen of them
// saves a hundred bytes and more.
//
// Texts made one after another on one thread that are equal share one block
// (a small table of the texts made last, per thread), so a long list of
// records restored from a file holds each repeated value once.
//
// Reads as a const std::string& and a std::string_view, so that a field
// changing from std::string to SharedText keeps its readers; a new value
// is assigned whole (there is no editing in place). Blocks are counted with
// atomics: a text may be copied and dropped on any thread.
#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json_fwd.hpp>

namespace tav::core {

class SharedText {
public:
    SharedText() noexcept = default;
    SharedText(std::string_view text);                                    // NOLINT(google-explicit-constructor)
    SharedText(const std::string& text) : SharedText(std::string_view(text)) {}  // NOLINT(google-explicit-constructor)
    SharedText(const char* text) : SharedText(std::string_view(text)) {}  // NOLINT(google-explicit-constructor)
    SharedText(std::nullptr_t) = delete;

    SharedText(const SharedText& other) noexcept : slot_(other.slot_) { retain(); }
    SharedText(SharedText&& other) noexcept : slot_(std::exchange(other.slot_, 0)) {}
    SharedText& operator=(const SharedText& other) noexcept {
        SharedText copy(other);
        swap(copy);
        return *this;
    }
    SharedText& operator=(SharedText&& other) noexcept {
        SharedText taken(std::move(other));
        swap(taken);
        return *this;
    }
    ~SharedText() { release(); }

    void swap(SharedText& other) noexcept { std::swap(slot_, other.slot_); }

    [[nodiscard]] const std::string& str() const noexcept { return slot_ != 0 ? block_at(slot_)->text : empty_text(); }
    operator const std::string&() const noexcept { return str(); }  // NOLINT(google-explicit-constructor)
    operator std::string_view() const noexcept { return str(); }    // NOLINT(google-explicit-constructor)

    [[nodiscard]] bool empty() const noexcept { return slot_ == 0; }
    [[nodiscard]] std::size_t size() const noexcept { return str().size(); }
    [[nodiscard]] std::size_t length() const noexcept { return str().size(); }
    [[nodiscard]] const char* c_str() const noexcept { return str().c_str(); }
    [[nodiscard]] const char* data() const noexcept { return str().data(); }
    [[nodiscard]] std::string::const_iterator begin() const noexcept { return str().begin(); }
    [[nodiscard]] std::string::const_iterator end() const noexcept { return str().end(); }
    void clear() noexcept { SharedText().swap(*this); }

    friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
        return a.slot_ == b.slot_ || a.str() == b.str();
    }
    friend bool operator==(const SharedText& a, std::string_view b) noexcept { return a.str() == b; }
    friend bool operator==(const SharedText& a, const std::string& b) noexcept { return a.str() == b; }
    friend bool operator==(const SharedText& a, const char* b) noexcept { return a.str() == std::string_view(b); }
    friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) noexcept {
        return std::string_view(a.str()) <=> std::string_view(b.str());
    }
    friend std::strong_ordering operator<=>(const SharedText& a, std::string_view b) noexcept {
        return std::string_view(a.str()) <=> b;
    }
    friend std::strong_ordering operator<=>(const SharedText& a, const std::string& b) noexcept {
        return std::string_view(a.str()) <=> std::string_view(b);
    }
    friend std::strong_ordering operator<=>(const SharedText& a, const char* b) noexcept {
        return std::string_view(a.str()) <=> std::string_view(b);
    }
    friend std::string operator+(const SharedText& a, std::string_view b) { return a.str() + std::string(b); }
    friend std::string operator+(std::string_view a, const SharedText& b) { return std::string(a) + b.str(); }
    friend std::string operator+(const SharedText& a, const char* b) { return a.str() + b; }
    friend std::string operator+(const char* a, const SharedText& b) { return a + b.str(); }
    friend std::string operator+(const SharedText& a, const std::string& b) { return a.str() + b; }
    friend std::string operator+(const std::string& a, const SharedText& b) { return a + b.str(); }

    friend std::ostream& operator<<(std::ostream& out, const SharedText& text);

private:
    struct Block {
        std::atomic<std::uint32_t> references{1};
        std::string text;
    };

    // The table: slot numbers from 1 (0 is the empty text), in chunks made
    // as they are first needed and kept for the process's life, so that a
    // slot's place never moves while other threads read it. A slot holds
    // its block while a text refers to it; a slot given back is used again.
    static constexpr unsigned CHUNK_SHIFT = 12;
    static constexpr std::uint32_t CHUNK_SLOTS = std::uint32_t{1} << CHUNK_SHIFT;
    static constexpr std::size_t CHUNKS = std::size_t{1} << 16;
    using Slot = std::atomic<Block*>;
    static std::atomic<Slot*> chunks_[CHUNKS];

    [[nodiscard]] static Block* block_at(std::uint32_t slot) noexcept {
        return chunks_[slot >> CHUNK_SHIFT].load(std::memory_order_acquire)[slot & (CHUNK_SLOTS - 1)].load(
            std::memory_order_acquire);
    }
    //! A free slot now holding `block`. Throws std::bad_alloc.
    [[nodiscard]] static std::uint32_t take_slot(Block* block);
    static void give_back_slot(std::uint32_t slot) noexcept;

    static const std::string& empty_text() noexcept;
    void retain() const noexcept {
        if (slot_ != 0) block_at(slot_)->references.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept;

    std::uint32_t slot_ = 0;
};

// As a JSON text: the same value a std::string of the text gives.
void to_json(nlohmann::ordered_json& out, const SharedText& text);
void to_json(nlohmann::json& out, const SharedText& text);
void from_json(const nlohmann::ordered_json& in, SharedText& text);
void from_json(const nlohmann::json& in, SharedText& text);

}  // namespace tav::core

template <>
struct std::hash<tav::core::SharedText> {
    std::size_t operator()(const tav::core::SharedText& text) const noexcept {
        return std::hash<std::string_view>{}(text.str());
    }
};

template <>
struct fmt::formatter<tav::core::SharedText> : fmt::formatter<std::string_view> {
    template <class Context>
    auto format(const tav::core::SharedText& text, Context& context) const {
        return fmt::formatter<std::string_view>::format(std::string_view(text.str()), context);
    }
};
