// core/JsonMemberIndex.hpp
//
// The members of one JSON object indexed by key, for a reader that looks up
// many keys in it (a stored record read field by field, most of its keys
// perhaps absent): open addressing over short_text_hash, a slot holding the
// member's place + 1, built once; a small object is searched in place. The
// object must outlive the index and stay unchanged. Keys of an object are
// unique, so the member found is the one core::find_key finds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "core/TextHash.hpp"

namespace tav::core {

class JsonMemberIndex {
public:
    //! A value that is no object has no members.
    explicit JsonMemberIndex(const Json& object) {
        if (!object.is_object()) return;
        members_ = &object.get_ref<const Json::object_t&>();
        if (members_->size() <= SEARCHED_MEMBERS) return;
        std::size_t capacity = 16;
        while (capacity < members_->size() * 2) capacity *= 2;
        slots_.assign(capacity, 0);
        for (std::size_t at = 0; at < members_->size(); ++at) {
            std::size_t slot = short_text_hash(member(at).first) & (capacity - 1);
            while (slots_[slot] != 0) slot = (slot + 1) & (capacity - 1);
            slots_[slot] = static_cast<std::uint32_t>(at + 1);
        }
    }

    //! The member's value, or nullptr.
    [[nodiscard]] const Json* find(std::string_view key) const noexcept {
        if (members_ == nullptr) return nullptr;
        if (slots_.empty()) {
            for (const auto& [name, value] : *members_) {
                if (name == key) return &value;
            }
            return nullptr;
        }
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = short_text_hash(key) & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t held = slots_[slot];
            if (held == 0) return nullptr;
            const auto& found = member(held - 1);
            if (found.first == key) return &found.second;
        }
    }

private:
    static constexpr std::size_t SEARCHED_MEMBERS = 4;

    [[nodiscard]] const Json::object_t::value_type& member(std::size_t at) const noexcept {
        return members_->begin()[static_cast<std::ptrdiff_t>(at)];
    }

    const Json::object_t* members_ = nullptr;
    std::vector<std::uint32_t> slots_;
};

}  // namespace tav::core
