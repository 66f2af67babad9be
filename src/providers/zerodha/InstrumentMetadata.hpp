// providers/zerodha/InstrumentMetadata.hpp
//
// The named columns of one instrument row, sorted by name (byte order, the
// canonical JSON writer's order), unique names. A broker's list holds about
// a dozen per instrument over 100,000 instruments, so they live in one block
// per record, each entry its two lengths then its name and value bytes,
// rather than in a node per column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

namespace tav::providers::zerodha {

class InstrumentMetadata {
public:
    using value_type = std::pair<std::string_view, std::string_view>;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = InstrumentMetadata::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = value_type;

        const_iterator() = default;
        [[nodiscard]] value_type operator*() const noexcept;
        const_iterator& operator++() noexcept;
        const_iterator operator++(int) noexcept {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const noexcept { return at_ == other.at_; }

    private:
        friend class InstrumentMetadata;
        explicit const_iterator(const char* at) noexcept : at_(at) {}
        const char* at_ = nullptr;
    };

    InstrumentMetadata() = default;
    //! Later duplicates of a name replace the earlier value, as assignments would.
    InstrumentMetadata(std::initializer_list<value_type> entries);

    //! Sets the value of `name`, replacing any value it had.
    void set(std::string_view name, std::string_view value);
    //! Adds an entry whose name sorts after every name held (the reader's
    //! columns come in that order); any other name goes through set().
    void append_in_order(std::string_view name, std::string_view value);
    //! Makes room for entries whose names and values total `text_bytes` bytes.
    void reserve(std::size_t entries, std::size_t text_bytes);

    //! Throws std::out_of_range for a name not held.
    [[nodiscard]] std::string_view at(std::string_view name) const;
    [[nodiscard]] bool contains(std::string_view name) const noexcept;
    [[nodiscard]] std::size_t size() const noexcept { return count_; }
    [[nodiscard]] bool empty() const noexcept { return count_ == 0; }

    [[nodiscard]] const_iterator begin() const noexcept { return const_iterator(block_.data()); }
    [[nodiscard]] const_iterator end() const noexcept { return const_iterator(block_.data() + block_.size()); }

    //! Sorted and unique, equal entries give equal blocks.
    bool operator==(const InstrumentMetadata& other) const noexcept { return block_ == other.block_; }

private:
    static constexpr std::size_t HEADER_BYTES = 2 * sizeof(std::uint32_t);

    [[nodiscard]] const char* find(std::string_view name) const noexcept;
    void insert_at(std::size_t offset, std::string_view name, std::string_view value);

    std::string block_;
    std::uint32_t count_ = 0;
    //! Offset of the last entry, for append_in_order.
    std::uint32_t last_ = 0;
};

}  // namespace tav::providers::zerodha
