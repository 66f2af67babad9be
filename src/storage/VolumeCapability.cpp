// storage/VolumeCapability.cpp
#include "storage/VolumeCapability.hpp"


namespace tav::storage {

namespace {

constexpr std::string_view WHITESPACE = " \t\n\r\f\v";

//! A stored value as text: nothing for a missing key or no value.
std::optional<std::string> text_of(const MetadataValue* value) {
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    if (value->is_string()) {
        return value->get<std::string>();
    }
    return value->dump();
}

std::optional<std::string> trimmed_or_nothing(const MetadataValue* value) {
    auto text = text_of(value);
    if (!text) {
        return std::nullopt;
    }
    const auto first = text->find_first_not_of(WHITESPACE);
    if (first == std::string::npos) {
        return std::nullopt;
    }
    const auto last = text->find_last_not_of(WHITESPACE);
    return text->substr(first, last - first + 1);
}

template <typename Find>
VolumeCapability read_key_form(const Find& find) {
    const auto semantics_text = text_of(find("volume_semantics"));
    if (!semantics_text) {
        return VolumeCapability{};
    }
    VolumeCapability capability;
    capability.semantics =
        core::try_parse_enum<VolumeSemantics>(*semantics_text).value_or(VolumeSemantics::UNAVAILABLE);
    auto quality_text = text_of(find("volume_quality")).value_or("");
    if (quality_text.empty()) {
        quality_text = "unknown";
    }
    capability.quality = core::parse_enum_lenient<VolumeQuality>(quality_text);
    capability.source_field = trimmed_or_nothing(find("volume_source_field"));
    capability.unit = trimmed_or_nothing(find("volume_unit"));
    capability.note = text_of(find("volume_note")).value_or("");
    return capability;
}

}  // namespace

MetadataValue VolumeCapability::to_dict() const {
    MetadataValue out = MetadataValue::object();
    out["volume_available"] = available();
    out["volume_semantics"] = core::enum_text(semantics);
    out["volume_source_field"] = source_field ? MetadataValue(*source_field) : MetadataValue(nullptr);
    out["volume_quality"] = core::enum_text(quality);
    out["volume_unit"] = unit ? MetadataValue(*unit) : MetadataValue(nullptr);
    out["volume_note"] = note;
    return out;
}

VolumeCapability VolumeCapability::from_metadata(const MetadataMap* values) {
    if (values == nullptr) {
        return VolumeCapability{};
    }
    return read_key_form([values](std::string_view key) -> const MetadataValue* {
        const auto it = values->find(key);
        return it == values->end() ? nullptr : &it->second;
    });
}

VolumeCapability VolumeCapability::from_metadata(const MetadataValue& values) {
    if (!values.is_object()) {
        return VolumeCapability{};
    }
    return read_key_form([&values](std::string_view key) -> const MetadataValue* {
        const auto it = values.find(key);
        return it == values.end() ? nullptr : &*it;
    });
}

}  // namespace tav::storage
