// storage/RecordSchema.hpp
//
// Descriptions of universal records: the record categories, field types and
// validation-rule names, one field's description and a whole schema, and the
// two standard schemas "universal.tick.v1" and "universal.ohlcv.v1".
// Schema rules are declarations that travel with the data; nothing evaluates
// them generically (each builder and consumer applies its own checks).
// Enumeration lookup is exact ("TICK" is no record type); callers that accept
// user or file text lower-case it first. Fields typed "enumeration or text"
// carry foreign texts unchanged.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/EnumText.hpp"
#include "storage/MetadataMap.hpp"

namespace tav::storage {

enum class UniversalRecordType { TICK, OHLC, OHLCV, QUOTE, VOLUME, DEPTH, TRADE, UNKNOWN };

enum class UniversalFieldType { DATETIME, STRING, INTEGER, FLOAT, DECIMAL, BOOLEAN, OBJECT };

enum class UniversalValidationRule {
    REQUIRED,
    NON_NULL,
    NON_NEGATIVE,
    POSITIVE,
    MONOTONIC,
    PRICE_PRECISION,
    VOLUME_PRECISION,
};

}  // namespace tav::storage

namespace tav::core {

template <>
struct EnumText<storage::UniversalRecordType> {
    static constexpr std::string_view TYPE_NAME = "UniversalRecordType";
    static constexpr std::array<std::pair<storage::UniversalRecordType, std::string_view>, 8> VALUES{{
        {storage::UniversalRecordType::TICK, "tick"},
        {storage::UniversalRecordType::OHLC, "ohlc"},
        {storage::UniversalRecordType::OHLCV, "ohlcv"},
        {storage::UniversalRecordType::QUOTE, "quote"},
        {storage::UniversalRecordType::VOLUME, "volume"},
        {storage::UniversalRecordType::DEPTH, "depth"},
        {storage::UniversalRecordType::TRADE, "trade"},
        {storage::UniversalRecordType::UNKNOWN, "unknown"},
    }};
};

template <>
struct EnumText<storage::UniversalFieldType> {
    static constexpr std::string_view TYPE_NAME = "UniversalFieldType";
    static constexpr std::array<std::pair<storage::UniversalFieldType, std::string_view>, 7> VALUES{{
        {storage::UniversalFieldType::DATETIME, "datetime"},
        {storage::UniversalFieldType::STRING, "string"},
        {storage::UniversalFieldType::INTEGER, "integer"},
        {storage::UniversalFieldType::FLOAT, "float"},
        {storage::UniversalFieldType::DECIMAL, "decimal"},
        {storage::UniversalFieldType::BOOLEAN, "boolean"},
        {storage::UniversalFieldType::OBJECT, "object"},
    }};
};

template <>
struct EnumText<storage::UniversalValidationRule> {
    static constexpr std::string_view TYPE_NAME = "UniversalValidationRule";
    static constexpr std::array<std::pair<storage::UniversalValidationRule, std::string_view>, 7> VALUES{{
        {storage::UniversalValidationRule::REQUIRED, "required"},
        {storage::UniversalValidationRule::NON_NULL, "non_null"},
        {storage::UniversalValidationRule::NON_NEGATIVE, "non_negative"},
        {storage::UniversalValidationRule::POSITIVE, "positive"},
        {storage::UniversalValidationRule::MONOTONIC, "monotonic"},
        {storage::UniversalValidationRule::PRICE_PRECISION, "price_precision"},
        {storage::UniversalValidationRule::VOLUME_PRECISION, "volume_precision"},
    }};
};

}  // namespace tav::core

namespace tav::storage {

using RecordTypeValue = core::EnumOrText<UniversalRecordType>;
using FieldTypeValue = core::EnumOrText<UniversalFieldType>;
using ValidationRuleValue = core::EnumOrText<UniversalValidationRule>;

//! One field of a schema.
struct RecordField {
    RecordField(std::string name_, FieldTypeValue field_type_, bool required_ = true,
                std::optional<int> precision_ = std::nullopt, std::vector<ValidationRuleValue> rules_ = {},
                std::string description_ = {}, MetadataMap metadata_ = {})
        : name(std::move(name_)),
          field_type(std::move(field_type_)),
          required(required_),
          precision(precision_),
          rules(std::move(rules_)),
          description(std::move(description_)),
          metadata(std::move(metadata_)) {}

    std::string name;
    FieldTypeValue field_type;
    bool required = true;
    std::optional<int> precision;
    std::vector<ValidationRuleValue> rules;
    std::string description;
    MetadataMap metadata;

    bool operator==(const RecordField&) const = default;
};

//! The description of one record type.
struct RecordSchema {
    RecordSchema(std::string schema_id_, RecordTypeValue record_type_, std::vector<RecordField> fields_,
                 std::string version_ = "1.0", MetadataMap metadata_ = {})
        : schema_id(std::move(schema_id_)),
          record_type(std::move(record_type_)),
          fields(std::move(fields_)),
          version(std::move(version_)),
          metadata(std::move(metadata_)) {}

    std::string schema_id;
    RecordTypeValue record_type;
    std::vector<RecordField> fields;
    std::string version = "1.0";
    MetadataMap metadata;

    //! The fields whose `required` is true, in schema order.
    [[nodiscard]] std::vector<RecordField> required_fields() const;
    //! The field names in schema order.
    [[nodiscard]] std::vector<std::string> field_names() const;
    //! Whether some field's lower-cased name equals `name` trimmed and lower-cased
    //! (an absent name is ""), so " BID " finds "bid".
    [[nodiscard]] bool has_field(std::string_view name) const;

    bool operator==(const RecordSchema&) const = default;
};

//! A new "universal.tick.v1" schema; every call gives an equal value.
[[nodiscard]] RecordSchema tick_schema();
//! A new "universal.ohlcv.v1" schema; every call gives an equal value.
[[nodiscard]] RecordSchema ohlcv_schema();

}  // namespace tav::storage
