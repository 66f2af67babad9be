// core/CompactList.hpp
//
// A list as wide as one pointer that holds nothing while it is empty. For
// the list fields of records kept by the hundred thousand that are empty in
// almost every record (rollovers booked, partial closes, capability names,
// applied event identities): a std::vector member costs 24 bytes each in
// every record, used or not.
//
// The elements live in one heap block behind a small header (their number
// and the room made), so a list of one costs a single allocation, as a
// vector of one does. The block is made on the first write that needs room
// and given back by `clear`; assigning an empty list or vector, and
// reserving nothing, make none. A list holds fewer than 2^32 elements.
//
// Reads as a std::vector does (size, empty, iteration by plain pointers,
// data, [], front, back, a std::span view) and takes the writes of one
// (push_back, emplace_back, pop_back, insert, erase, reserve, assignment
// from a vector or an initializer list), so that a field changing from
// std::vector keeps its readers and writers. Copies are deep; a move takes
// the block. Compares equal to a list or a vector with the same elements.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace tav::core {

template <class T>
class CompactList {
public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;
    using iterator = T*;
    using const_iterator = const T*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    CompactList() noexcept = default;
    // Each filling constructor first delegates to the empty one, so that an
    // element failing to copy drops the ones made before it.
    CompactList(std::initializer_list<T> values) : CompactList() { append_copies(values.begin(), values.size()); }
    CompactList(const std::vector<T>& values) : CompactList() {  // NOLINT(google-explicit-constructor)
        append_copies(values.data(), values.size());
    }
    CompactList(std::vector<T>&& values) : CompactList() {  // NOLINT(google-explicit-constructor)
        append_moved(values.data(), values.size());
    }
    template <std::input_iterator It>
    CompactList(It first, It last) : CompactList() {
        for (; first != last; ++first) emplace_back(*first);
    }

    CompactList(const CompactList& other) : CompactList() { append_copies(other.data(), other.size()); }
    CompactList(CompactList&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    CompactList& operator=(const CompactList& other) {
        if (this != &other) CompactList(other).swap(*this);
        return *this;
    }
    CompactList& operator=(CompactList&& other) noexcept {
        CompactList(std::move(other)).swap(*this);
        return *this;
    }
    CompactList& operator=(std::initializer_list<T> values) {
        CompactList(values).swap(*this);
        return *this;
    }
    CompactList& operator=(const std::vector<T>& values) {
        CompactList(values).swap(*this);
        return *this;
    }
    CompactList& operator=(std::vector<T>&& values) {
        CompactList(std::move(values)).swap(*this);
        return *this;
    }
    ~CompactList() { release(); }

    void swap(CompactList& other) noexcept { std::swap(block_, other.block_); }
    friend void swap(CompactList& a, CompactList& b) noexcept { a.swap(b); }

    // ---- reading ----
    [[nodiscard]] size_type size() const noexcept { return block_ != nullptr ? block_->size : 0; }
    [[nodiscard]] bool empty() const noexcept { return size() == 0; }
    [[nodiscard]] size_type capacity() const noexcept { return block_ != nullptr ? block_->capacity : 0; }
    [[nodiscard]] T* data() noexcept { return block_ != nullptr ? elements(block_) : nullptr; }
    [[nodiscard]] const T* data() const noexcept { return block_ != nullptr ? elements(block_) : nullptr; }

    [[nodiscard]] iterator begin() noexcept { return data(); }
    [[nodiscard]] iterator end() noexcept { return data() + size(); }
    [[nodiscard]] const_iterator begin() const noexcept { return data(); }
    [[nodiscard]] const_iterator end() const noexcept { return data() + size(); }
    [[nodiscard]] const_iterator cbegin() const noexcept { return begin(); }
    [[nodiscard]] const_iterator cend() const noexcept { return end(); }
    [[nodiscard]] reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    [[nodiscard]] reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    [[nodiscard]] const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    [[nodiscard]] const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

    // Like the vector's: the index must be below size() (front/back: not empty).
    [[nodiscard]] T& operator[](size_type index) noexcept { return data()[index]; }
    [[nodiscard]] const T& operator[](size_type index) const noexcept { return data()[index]; }
    [[nodiscard]] T& front() noexcept { return data()[0]; }
    [[nodiscard]] const T& front() const noexcept { return data()[0]; }
    [[nodiscard]] T& back() noexcept { return data()[size() - 1]; }
    [[nodiscard]] const T& back() const noexcept { return data()[size() - 1]; }

    [[nodiscard]] std::span<const T> view() const noexcept { return {data(), size()}; }
    operator std::span<const T>() const noexcept { return view(); }  // NOLINT(google-explicit-constructor)
    [[nodiscard]] std::vector<T> to_vector() const { return std::vector<T>(begin(), end()); }

    friend bool operator==(const CompactList& a, const CompactList& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const CompactList& a, const std::vector<T>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

    // ---- writing ----
    //! Room for `count` elements; none is made for a count of zero. Throws
    //! std::length_error past max_size() and std::bad_alloc.
    void reserve(size_type count) {
        if (count > capacity()) relocate(count);
    }

    template <class... Args>
    T& emplace_back(Args&&... args) {
        const size_type count = size();
        if (count == capacity()) {
            // The new element is made in the new block before the old ones
            // move, so that arguments naming an element of this list hold.
            Block* grown = allocate(grown_capacity(count + 1));
            T* target = elements(grown);
            try {
                ::new (static_cast<void*>(target + count)) T(std::forward<Args>(args)...);
            } catch (...) {
                deallocate(grown);
                throw;
            }
            move_into(grown, target + count, 1);
            adopt(grown, count + 1);
            return back();
        }
        ::new (static_cast<void*>(elements(block_) + count)) T(std::forward<Args>(args)...);
        ++block_->size;
        return back();
    }
    void push_back(const T& value) { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }
    //! Drops the last element; the list must not be empty. Keeps the room.
    void pop_back() noexcept {
        --block_->size;
        std::destroy_at(elements(block_) + block_->size);
    }

    //! `value` before `position`; the iterator of the element inserted.
    iterator insert(const_iterator position, T value) {
        const auto index = static_cast<size_type>(position - cbegin());
        emplace_back(std::move(value));
        std::rotate(begin() + index, end() - 1, end());
        return begin() + index;
    }
    //! The elements of [first, last) dropped, later ones moved up; the
    //! iterator of the element after them. Keeps the room.
    iterator erase(const_iterator first, const_iterator last) {
        const auto from = static_cast<size_type>(first - cbegin());
        const auto count = static_cast<size_type>(last - first);
        if (count == 0) return begin() + from;
        T* start = begin() + from;
        T* kept_end = std::move(start + count, end(), start);
        std::destroy(kept_end, end());
        block_->size -= static_cast<std::uint32_t>(count);
        return start;
    }
    iterator erase(const_iterator position) { return erase(position, position + 1); }

    //! Every element dropped and the block given back.
    void clear() noexcept { release(); }

    [[nodiscard]] static constexpr size_type max_size() noexcept {
        return std::min<size_type>(std::numeric_limits<std::uint32_t>::max(),
                                   (std::numeric_limits<size_type>::max() - sizeof(Block)) / sizeof(T));
    }

private:
    struct Block {
        // Two four-byte counts: the header of a list of texts is as long as
        // one pointer, and a list of one text fits the allocator's 48-byte
        // chunk instead of its 64-byte one.
        std::uint32_t size;
        std::uint32_t capacity;
    };
    static_assert(alignof(T) <= alignof(std::max_align_t), "the block is allocated with the default alignment");
    static constexpr std::size_t ELEMENTS_OFFSET = (sizeof(Block) + alignof(T) - 1) / alignof(T) * alignof(T);

    [[nodiscard]] static T* elements(Block* block) noexcept {
        return reinterpret_cast<T*>(reinterpret_cast<std::byte*>(block) + ELEMENTS_OFFSET);
    }
    [[nodiscard]] static const T* elements(const Block* block) noexcept {
        return reinterpret_cast<const T*>(reinterpret_cast<const std::byte*>(block) + ELEMENTS_OFFSET);
    }

    //! A block with room for `capacity` elements and none in it.
    [[nodiscard]] static Block* allocate(size_type capacity) {
        if (capacity > max_size()) throw std::length_error("CompactList is too long.");
        void* memory = ::operator new(ELEMENTS_OFFSET + capacity * sizeof(T));
        return ::new (memory) Block{0, static_cast<std::uint32_t>(capacity)};
    }
    static void deallocate(Block* block) noexcept { ::operator delete(static_cast<void*>(block)); }

    [[nodiscard]] size_type grown_capacity(size_type needed) const {
        const size_type current = capacity();
        const size_type doubled = current > max_size() / 2 ? max_size() : current * 2;
        return std::max(needed, doubled);
    }

    //! The elements of this list moved (copied when moving could throw) to
    //! the front of `target`'s room. On failure `target` is given back with
    //! everything made in it, `already` elements from `made_at` included,
    //! and this list is unchanged.
    void move_into(Block* target, T* made_at, size_type already) {
        T* to = elements(target);
        size_type done = 0;
        try {
            for (T& element : *this) {
                ::new (static_cast<void*>(to + done)) T(std::move_if_noexcept(element));
                ++done;
            }
        } catch (...) {
            std::destroy_n(to, done);
            std::destroy_n(made_at, already);
            deallocate(target);
            throw;
        }
    }
    //! `target` (holding this list's elements and `size` in all) becomes
    //! this list's block; the old one is emptied and given back.
    void adopt(Block* target, size_type size) noexcept {
        release();
        target->size = static_cast<std::uint32_t>(size);
        block_ = target;
    }
    void relocate(size_type capacity) {
        Block* grown = allocate(capacity);
        const size_type count = size();
        move_into(grown, nullptr, 0);
        adopt(grown, count);
    }

    void append_copies(const T* from, size_type count) {
        if (count == 0) return;
        reserve(count);
        for (size_type i = 0; i < count; ++i) emplace_back(from[i]);
    }
    void append_moved(T* from, size_type count) {
        if (count == 0) return;
        reserve(count);
        for (size_type i = 0; i < count; ++i) emplace_back(std::move(from[i]));
    }

    void release() noexcept {
        if (block_ == nullptr) return;
        std::destroy_n(elements(block_), block_->size);
        deallocate(std::exchange(block_, nullptr));
    }

    Block* block_ = nullptr;
};

}  // namespace tav::core
