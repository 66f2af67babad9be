// providers/zerodha/InstrumentMetadata.cpp
#include "providers/zerodha/InstrumentMetadata.hpp"

#include <cstring>
#include <stdexcept>

namespace tav::providers::zerodha {

namespace {

std::uint32_t read_length(const char* at) noexcept {
    std::uint32_t length;
    std::memcpy(&length, at, sizeof length);
    return length;
}

void write_length(char* at, std::size_t length) noexcept {
    const auto value = static_cast<std::uint32_t>(length);
    std::memcpy(at, &value, sizeof value);
}

//! The entry at `at`: its name, its value and where the next entry starts.
struct Entry {
    std::string_view name;
    std::string_view value;
    const char* next;
};

Entry read_entry(const char* at) noexcept {
    const std::uint32_t name_size = read_length(at);
    const std::uint32_t value_size = read_length(at + sizeof(std::uint32_t));
    const char* name = at + 2 * sizeof(std::uint32_t);
    return {{name, name_size}, {name + name_size, value_size}, name + name_size + value_size};
}

}  // namespace

InstrumentMetadata::value_type InstrumentMetadata::const_iterator::operator*() const noexcept {
    const Entry entry = read_entry(at_);
    return {entry.name, entry.value};
}

InstrumentMetadata::const_iterator& InstrumentMetadata::const_iterator::operator++() noexcept {
    at_ = read_entry(at_).next;
    return *this;
}

InstrumentMetadata::InstrumentMetadata(std::initializer_list<value_type> entries) {
    for (const auto& [name, value] : entries) {
        set(name, value);
    }
}

const char* InstrumentMetadata::find(std::string_view name) const noexcept {
    const char* const end = block_.data() + block_.size();
    for (const char* at = block_.data(); at != end;) {
        const Entry entry = read_entry(at);
        if (entry.name == name) {
            return at;
        }
        at = entry.next;
    }
    return nullptr;
}

void InstrumentMetadata::insert_at(std::size_t offset, std::string_view name, std::string_view value) {
    std::string entry(HEADER_BYTES + name.size() + value.size(), '\0');
    write_length(entry.data(), name.size());
    write_length(entry.data() + sizeof(std::uint32_t), value.size());
    std::memcpy(entry.data() + HEADER_BYTES, name.data(), name.size());
    std::memcpy(entry.data() + HEADER_BYTES + name.size(), value.data(), value.size());
    block_.insert(offset, entry);
    ++count_;
}

void InstrumentMetadata::set(std::string_view name, std::string_view value) {
    const char* const end = block_.data() + block_.size();
    const char* at = block_.data();
    while (at != end) {
        const Entry entry = read_entry(at);
        if (entry.name == name) {
            const auto offset = static_cast<std::size_t>(at - block_.data());
            block_.erase(offset, static_cast<std::size_t>(entry.next - at));
            --count_;
            break;
        }
        if (name < entry.name) {
            break;
        }
        at = entry.next;
    }
    const auto offset = static_cast<std::size_t>(at - block_.data());
    insert_at(offset, name, value);
    // The last entry moves only when the new one went in after it or replaced it.
    std::size_t last = 0;
    for (const char* walk = block_.data(), *stop = block_.data() + block_.size(); walk != stop;) {
        last = static_cast<std::size_t>(walk - block_.data());
        walk = read_entry(walk).next;
    }
    last_ = static_cast<std::uint32_t>(last);
}

void InstrumentMetadata::append_in_order(std::string_view name, std::string_view value) {
    if (count_ != 0 && !(read_entry(block_.data() + last_).name < name)) {
        set(name, value);
        return;
    }
    last_ = static_cast<std::uint32_t>(block_.size());
    const std::size_t size = block_.size();
    block_.resize(size + HEADER_BYTES + name.size() + value.size());
    char* at = block_.data() + size;
    write_length(at, name.size());
    write_length(at + sizeof(std::uint32_t), value.size());
    std::memcpy(at + HEADER_BYTES, name.data(), name.size());
    std::memcpy(at + HEADER_BYTES + name.size(), value.data(), value.size());
    ++count_;
}

void InstrumentMetadata::reserve(std::size_t entries, std::size_t text_bytes) {
    block_.reserve(block_.size() + entries * HEADER_BYTES + text_bytes);
}

std::string_view InstrumentMetadata::at(std::string_view name) const {
    const char* found = find(name);
    if (found == nullptr) {
        throw std::out_of_range("InstrumentMetadata::at: no entry " + std::string(name));
    }
    return read_entry(found).value;
}

bool InstrumentMetadata::contains(std::string_view name) const noexcept { return find(name) != nullptr; }

}  // namespace tav::providers::zerodha
