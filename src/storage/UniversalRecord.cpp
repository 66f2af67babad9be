// storage/UniversalRecord.cpp
#include "storage/UniversalRecord.hpp"

#include <string>

#include "core/Errors.hpp"

namespace tav::storage {

namespace {

MetadataValue optional_number(const std::optional<double>& v) {
    return v ? MetadataValue(*v) : MetadataValue(nullptr);
}

}  // namespace

RecordMetadata::RecordMetadata(MetadataMap values) {
    if (!values.empty()) {
        map_ = std::make_shared<const MetadataMap>(std::move(values));
    }
}

const MetadataMap& RecordMetadata::map() const noexcept {
    static const MetadataMap EMPTY;
    return map_ ? *map_ : EMPTY;
}

const MetadataValue& RecordMetadata::at(std::string_view key) const {
    const auto it = map().find(key);
    if (it == map().end()) {
        throw core::KeyError(std::string(key));
    }
    return it->second;
}

MetadataValue UniversalRecord::value(std::string_view name, MetadataValue default_value) const {
    const auto it = values.find(name);
    return it == values.end() ? std::move(default_value) : it->second;
}

MetadataValue TickRecord::value(std::string_view name, MetadataValue default_value) const {
    if (name == "bid") {
        return bid;
    }
    if (name == "ask") {
        return ask;
    }
    if (name == "volume") {
        return optional_number(volume);
    }
    return default_value;
}

MetadataMap TickRecord::values() const {
    return MetadataMap{{"bid", bid}, {"ask", ask}, {"volume", optional_number(volume)}};
}

UniversalRecord TickRecord::to_universal() const {
    return UniversalRecord(timestamp, record_type, values(), metadata);
}

MetadataValue OHLCRecord::value(std::string_view name, MetadataValue default_value) const {
    if (name == "open") {
        return open;
    }
    if (name == "high") {
        return high;
    }
    if (name == "low") {
        return low;
    }
    if (name == "close") {
        return close;
    }
    if (name == "volume") {
        return optional_number(volume);
    }
    return default_value;
}

MetadataMap OHLCRecord::values() const {
    return MetadataMap{
        {"open", open}, {"high", high}, {"low", low}, {"close", close}, {"volume", optional_number(volume)}};
}

UniversalRecord OHLCRecord::to_universal() const {
    return UniversalRecord(timestamp, record_type, values(), metadata);
}

}  // namespace tav::storage
