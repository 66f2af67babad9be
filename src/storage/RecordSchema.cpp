// storage/RecordSchema.cpp
#include "storage/RecordSchema.hpp"

#include <algorithm>
#include <cctype>

namespace tav::storage {

namespace {

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view WHITESPACE = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(WHITESPACE);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(WHITESPACE) - first + 1);
}

RecordField required_float(std::string name) {
    return RecordField(std::move(name), UniversalFieldType::FLOAT, true, std::nullopt,
                       {UniversalValidationRule::REQUIRED});
}

RecordField timestamp_field() {
    return RecordField("timestamp", UniversalFieldType::DATETIME, true, std::nullopt,
                       {UniversalValidationRule::REQUIRED});
}

RecordField optional_volume_field() {
    return RecordField("volume", UniversalFieldType::FLOAT, false, std::nullopt,
                       {UniversalValidationRule::NON_NEGATIVE});
}

}  // namespace

std::vector<RecordField> RecordSchema::required_fields() const {
    std::vector<RecordField> out;
    std::copy_if(fields.begin(), fields.end(), std::back_inserter(out),
                 [](const RecordField& f) { return f.required; });
    return out;
}

std::vector<std::string> RecordSchema::field_names() const {
    std::vector<std::string> out;
    out.reserve(fields.size());
    for (const auto& f : fields) {
        out.push_back(f.name);
    }
    return out;
}

bool RecordSchema::has_field(std::string_view name) const {
    const std::string wanted = lower_ascii(trim(name));
    return std::any_of(fields.begin(), fields.end(),
                       [&wanted](const RecordField& f) { return lower_ascii(f.name) == wanted; });
}

RecordSchema tick_schema() {
    return RecordSchema("universal.tick.v1", UniversalRecordType::TICK,
                        {timestamp_field(), required_float("bid"), required_float("ask"), optional_volume_field()});
}

RecordSchema ohlcv_schema() {
    return RecordSchema("universal.ohlcv.v1", UniversalRecordType::OHLCV,
                        {timestamp_field(), required_float("open"), required_float("high"), required_float("low"),
                         required_float("close"), optional_volume_field()});
}

}  // namespace tav::storage
