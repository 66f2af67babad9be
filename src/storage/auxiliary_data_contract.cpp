// storage/auxiliary_data_contract.cpp
#include "storage/auxiliary_data_contract.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "core/EnumText.hpp"
#include "core/IsoTime.hpp"

namespace tav::storage {

namespace {

std::string auxiliary_data_contract_lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && auxiliary_data_contract_lower_ascii(text.substr(text.size() - suffix.size())) == suffix;
}

std::string_view or_missing(std::string_view value) { return value.empty() ? std::string_view("missing") : value; }

}  // namespace

std::string semantic_resolution(const RecordTypeValue& data_type, std::optional<std::string_view> provider_timeframe) {
    const auto member = data_type.member();
    if (!member) {
        core::throw_invalid_enum_text(data_type.text(), core::EnumText<UniversalRecordType>::TYPE_NAME);
    }
    if (*member == UniversalRecordType::TICK) {
        return std::string(TICK_SEMANTIC_RESOLUTION);
    }
    return provider_timeframe ? std::string(core::trim_ascii(*provider_timeframe)) : std::string();
}

void AuxiliaryTickContract::validate(std::string_view source_symbol) const {
    const std::string actual = semantic_resolution(data_type, provider_timeframe);
    const std::string_view type_text = core::enum_text(data_type);

    std::vector<std::string> differences;
    if (data_type != UniversalRecordType::TICK) {
        differences.push_back("requested semantic type=" + std::string(type_text));
    }
    if (provider_timeframe != "M1") {
        differences.push_back("provider timeframe=" + std::string(or_missing(provider_timeframe)));
    }
    if (expected_output_resolution != actual) {
        differences.push_back("expected output=" + std::string(or_missing(expected_output_resolution)) +
                              ", semantic output=" + actual);
    }
    if (artifact_selector != "tick_vaza") {
        differences.push_back("artifact selector=" + std::string(or_missing(artifact_selector)));
    }
    if (consumer_resolution != TICK_SEMANTIC_RESOLUTION) {
        differences.push_back("FXCP consumer=" + std::string(or_missing(consumer_resolution)));
    }
    if (differences.empty()) {
        return;
    }
    std::string message = "Auxiliary conversion source contract mismatch: source=";
    message += source_symbol;
    message += "; requested semantic type=";
    message += type_text;
    message += "; provider timeframe=" + provider_timeframe;
    message += "; expected semantic resolution=" + expected_output_resolution;
    message += "; artifact selector=" + artifact_selector;
    message += "; FXCP consumer expects=" + consumer_resolution;
    message += "; differences: ";
    for (std::size_t i = 0; i < differences.size(); ++i) {
        if (i > 0) {
            message += "; ";
        }
        message += differences[i];
    }
    throw core::ValueError(message);
}

std::string metadata_text(const core::Json& metadata, std::string_view key) {
    const core::Json* value = core::find_key(metadata, key);
    if (value == nullptr || value->is_null()) {
        return {};
    }
    if (value->is_string()) {
        return value->get<std::string>();
    }
    return core::dump_json(*value);
}

std::int64_t metadata_whole_number(const core::Json& metadata, std::string_view key) {
    const core::Json* value = core::find_key(metadata, key);
    if (value == nullptr || value->is_null()) {
        return 0;
    }
    if (value->is_number_integer()) {
        if (value->is_number_unsigned() &&
            value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            // Beyond any real count; refused below like any other non-number.
        } else {
            return value->get<std::int64_t>();
        }
    } else if (value->is_number_float()) {
        const double number = value->get<double>();
        // 2^63 is exactly representable, so the range test is exact.
        if (std::isfinite(number) && std::trunc(number) == number && number >= -9223372036854775808.0 &&
            number < 9223372036854775808.0) {
            return static_cast<std::int64_t>(number);
        }
    } else if (value->is_string()) {
        const std::string_view text = core::trim_ascii(value->get_ref<const std::string&>());
        if (text.empty()) {
            return 0;
        }
        std::string_view digits = text;
        if (digits.front() == '+') {
            digits.remove_prefix(1);
        }
        std::int64_t number = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (!digits.empty() && error == std::errc{} && end == digits.data() + digits.size()) {
            return number;
        }
    }
    throw core::ValueError("VAZA metadata \"" + std::string(key) + "\" is not a whole number: " +
                           core::dump_json(*value));
}

std::string vaza_semantic_resolution(const core::Json& metadata, const std::filesystem::path& path) {
    const std::string stated = metadata_text(metadata, "semantic_resolution");
    if (const std::string_view trimmed = core::trim_ascii(stated); !trimmed.empty()) {
        return std::string(trimmed);
    }
    const std::string data_type = auxiliary_data_contract_lower_ascii(core::trim_ascii(metadata_text(metadata, "data_type")));
    if (!data_type.empty()) {
        std::string timeframe = metadata_text(metadata, "provider_timeframe");
        if (core::trim_ascii(timeframe).empty()) {
            timeframe = metadata_text(metadata, "timeframe");
        }
        return semantic_resolution(RecordTypeValue(data_type), timeframe);
    }
    // Containers written before the metadata carried semantics: the writers
    // named every tick container "*_ticks.vaza".
    if (auxiliary_data_contract_lower_ascii(path.extension().string()) == ".vaza" && ends_with_ignoring_case(path.stem().string(), "_ticks") &&
        metadata_whole_number(metadata, "total_tick_count") > 0) {
        return std::string(TICK_SEMANTIC_RESOLUTION);
    }
    return std::string(core::trim_ascii(metadata_text(metadata, "timeframe")));
}

}  // namespace tav::storage
