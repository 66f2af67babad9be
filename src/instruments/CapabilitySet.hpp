// instruments/CapabilitySet.hpp
//
// The granted capabilities of a trading product or policy: a set of members of
// one string enumeration plus free metadata that equality ignores. Building a
// set from stored texts is strict (a text that names no capability is refused,
// so a typo in a declaration cannot silently drop a behaviour), while asking
// whether a capability is granted never fails.
#pragma once

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/EnumText.hpp"
#include "core/Json.hpp"

namespace tav::instruments {

template <core::TextEnum Capability>
class CapabilitySet {
public:
    CapabilitySet() = default;
    //! `metadata` must be a JSON object or null (empty).
    explicit CapabilitySet(std::set<Capability> supported, core::Json metadata = core::Json::object())
        : supported_(std::move(supported)),
          metadata_(metadata.is_object() ? std::move(metadata) : core::Json::object()) {}

    //! Reads every text by value. Throws core::ValueError "'{text}' is not a valid {type}".
    [[nodiscard]] static CapabilitySet from_values(const std::vector<std::string>& values,
                                                   core::Json metadata = core::Json::object()) {
        std::set<Capability> supported;
        for (const auto& value : values) {
            supported.insert(core::parse_enum_strict<Capability>(value));
        }
        return CapabilitySet(std::move(supported), std::move(metadata));
    }

    //! The "supported" list and "metadata" object of a `to_dict` form; a missing
    //! list gives none. Throws core::ValueError for an item that names no capability.
    [[nodiscard]] static CapabilitySet from_dict(const core::Json& form) {
        std::set<Capability> supported;
        const core::Json* list = core::find_key(form, "supported");
        if (list != nullptr && list->is_array()) {
            for (const auto& item : *list) {
                const std::string text = item.is_string() ? item.get<std::string>() : core::dump_json(item);
                supported.insert(core::parse_enum_strict<Capability>(text));
            }
        }
        const core::Json* metadata = core::find_key(form, "metadata");
        return CapabilitySet(std::move(supported), metadata != nullptr ? *metadata : core::Json::object());
    }

    [[nodiscard]] const std::set<Capability>& supported() const noexcept { return supported_; }
    [[nodiscard]] const core::Json& metadata() const noexcept { return metadata_; }

    [[nodiscard]] bool supports(Capability capability) const noexcept { return supported_.contains(capability); }
    //! A text that names no capability is not granted. Never fails.
    [[nodiscard]] bool supports(std::string_view capability) const noexcept {
        const auto member = core::try_parse_enum<Capability>(capability);
        return member && supports(*member);
    }

    //! The value texts, sorted alphabetically.
    [[nodiscard]] std::vector<std::string> values() const {
        std::vector<std::string> texts;
        texts.reserve(supported_.size());
        for (const auto capability : supported_) {
            texts.emplace_back(core::enum_text(capability));
        }
        std::sort(texts.begin(), texts.end());
        return texts;
    }

    //! "supported" (the sorted value texts) and "metadata".
    [[nodiscard]] core::Json to_dict() const {
        core::Json form = core::Json::object();
        form["supported"] = values();
        form["metadata"] = metadata_;
        return form;
    }

    friend bool operator==(const CapabilitySet& a, const CapabilitySet& b) noexcept {
        return a.supported_ == b.supported_;
    }

private:
    std::set<Capability> supported_;
    core::Json metadata_ = core::Json::object();
};

}  // namespace tav::instruments
