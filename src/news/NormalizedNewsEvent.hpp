// news/NormalizedNewsEvent.hpp
//
// The provider-neutral record of one calendar event, as every news provider's
// normaliser produces it and the news database stores it. Records are values:
// built once (building normalises them, see NormalizedNewsEvent), never
// changed afterwards; a changed record is a new one made from a copy of the
// fields. Enumerations are text-valued; only the texts are stored.
#pragma once

#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Decimal.hpp"
#include "core/EnumText.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"

namespace tav::news {

//! The schema version of stored events and the version the news database writes.
inline constexpr std::string_view DOZA_SCHEMA_VERSION = "1.0.0";

enum class NormalizedImpact { HIGH, MEDIUM, LOW, HOLIDAY, NON_ECONOMIC, UNKNOWN };
enum class NewsTimeStatus { SCHEDULED, TENTATIVE, ALL_DAY, UNKNOWN };
enum class NewsEventType { ECONOMIC, HOLIDAY, CENTRAL_BANK, AUCTION, SPEECH, NON_ECONOMIC, MARKET_NOTICE, UNKNOWN };
enum class RevisionStatus { ORIGINAL, UPDATED, CORRECTED, REVISED, CANCELLED, DELETED, UNKNOWN };
enum class NewsValueStatus { AVAILABLE, MISSING, NOT_APPLICABLE, PENDING, REVISED, UNKNOWN };

//! A calendar date of the source time zone.
using LocalDate = std::chrono::year_month_day;

//! One value slot of an event (actual, forecast, previous or revised).
struct NormalizedNewsValue {
    //! The provider's text, trimmed; "" for a blank text, absent when the provider gave nothing.
    std::optional<std::string> raw;
    //! The same text when it is not empty.
    std::optional<std::string> normalized_text;
    //! The number of the text, already multiplied by the unit's scale.
    std::optional<core::Decimal> numeric_value;
    //! "%", "K", "M" or "B".
    std::optional<std::string> unit;
    //! 1, 1000, 1000000 or 1000000000.
    std::optional<long long> scale;
    NewsValueStatus value_status = NewsValueStatus::MISSING;

    //! The slot of a provider's raw text: nothing gives an empty slot (PENDING when
    //! `pending`, else MISSING); a blank text is MISSING with `raw` ""; any other text is
    //! AVAILABLE, with a number when it reads as one ("150K", "0.3%", "-1,234.5").
    [[nodiscard]] static NormalizedNewsValue from_raw(std::optional<std::string_view> value, bool pending = false);

    friend bool operator==(const NormalizedNewsValue&, const NormalizedNewsValue&) = default;
};

//! The slots of an event by name: exactly "actual", "forecast", "previous" and "revised"
//! in a valid event.
using NewsValueSlots = std::map<std::string, NormalizedNewsValue, std::less<>>;

//! Where an event came from.
struct NormalizedNewsSource {
    std::optional<std::string> provider_label;
    std::optional<std::string> detail_url;
    std::optional<std::string> export_url;
    //! "raw:sha256:" followed by `raw_payload_hash`.
    std::optional<std::string> raw_payload_ref;
    //! Stable hash (16 hexadecimal digits) of the raw row.
    std::optional<std::string> raw_payload_hash;
    //! The provider's raw fields: a JSON object (empty by default).
    core::Json provider_raw = core::Json::object();

    //! Raw fields compare as mappings: the order of their keys does not matter.
    friend bool operator==(const NormalizedNewsSource& a, const NormalizedNewsSource& b);
};

//! The fields of an event, in their stored order; the first eighteen are required.
struct NormalizedNewsEventFields {
    std::string internal_event_id;    //!< "doza:event:v1:" + stable hash
    std::string release_id;           //!< "doza:release:v1:" + stable hash; the database merges by it
    std::string provider_key;         //!< canonical provider key ("forex_factory", "fixture")
    std::string provider_event_id;
    std::string provider_release_id;
    std::string title;
    std::string currency;             //!< upper-case code or "GLOBAL"
    std::string country;              //!< upper-case code; may be empty
    NormalizedImpact impact = NormalizedImpact::UNKNOWN;
    NewsEventType event_type = NewsEventType::UNKNOWN;
    NewsTimeStatus time_status = NewsTimeStatus::UNKNOWN;
    LocalDate local_date{};
    std::string source_timezone;      //!< zone database name of the provider's clock, or "UTC"
    RevisionStatus revision_status = RevisionStatus::ORIGINAL;
    NewsValueSlots values;
    NormalizedNewsSource source;
    core::UtcTime created_utc{};
    core::UtcTime updated_utc{};
    //! The release instant; only for scheduled events with a known time.
    std::optional<core::UtcTime> scheduled_utc;
    std::optional<std::string> local_time;          //!< the provider's local time text ("08:30")
    std::optional<int> utc_offset_minutes;          //!< of the source zone at the release (-300 for New York in winter)
    std::optional<std::string> timezone_confidence; //!< "exact", "provider_default" or "unknown"
    std::optional<std::string> normalized_title;    //!< always set in a built event
    std::optional<std::string> category;
    std::optional<std::string> subcategory;
    std::optional<int> importance_rank;
    std::vector<std::string> affected_symbols;
    std::vector<std::string> related_event_ids;
    std::vector<std::string> tags;
    std::optional<std::string> notes;
    std::optional<std::string> provider_revision;   //!< the provider's revision label ("rev-2")
    std::optional<std::string> deleted_reason;
    std::string schema_version{DOZA_SCHEMA_VERSION};

    friend bool operator==(const NormalizedNewsEventFields&, const NormalizedNewsEventFields&) = default;
};

//! A built, immutable event. Building normalises the fields: the provider key
//! becomes its canonical key, currency and country are trimmed and upper-cased,
//! the title is trimmed, and a missing or empty normalised title is made from the
//! title. Nothing is checked here: a record that breaks the rules is still built,
//! and only the validator judges it.
class NormalizedNewsEvent {
public:
    explicit NormalizedNewsEvent(NormalizedNewsEventFields fields);

    [[nodiscard]] const NormalizedNewsEventFields& fields() const noexcept { return fields_; }
    const NormalizedNewsEventFields* operator->() const noexcept { return &fields_; }

    friend bool operator==(const NormalizedNewsEvent&, const NormalizedNewsEvent&) = default;

private:
    NormalizedNewsEventFields fields_;
};

//! What a normaliser knows besides the raw row. Its generation time becomes the
//! creation and update time of every event made under it.
struct ProviderNormalizationContext {
    std::string provider_key;
    std::string provider_version;
    std::string schema_version{DOZA_SCHEMA_VERSION};
    core::UtcTime generated_utc = std::chrono::floor<core::Microseconds>(std::chrono::system_clock::now());
};

//! Turns one provider's raw rows (JSON objects) into normalised events.
class NewsNormalizer {
public:
    virtual ~NewsNormalizer() = default;
    //! Throws (ValueError mostly) when the row cannot become an event.
    [[nodiscard]] virtual NormalizedNewsEvent normalize(const core::Json& raw_event,
                                                        const ProviderNormalizationContext& context) const = 0;
};

}  // namespace tav::news

template <>
struct tav::core::EnumText<tav::news::NormalizedImpact> {
    using E = tav::news::NormalizedImpact;
    static constexpr std::string_view TYPE_NAME = "NormalizedImpact";
    static constexpr std::array<std::pair<E, std::string_view>, 6> VALUES = {{
        {E::HIGH, "high"},
        {E::MEDIUM, "medium"},
        {E::LOW, "low"},
        {E::HOLIDAY, "holiday"},
        {E::NON_ECONOMIC, "non_economic"},
        {E::UNKNOWN, "unknown"},
    }};
};

template <>
struct tav::core::EnumText<tav::news::NewsTimeStatus> {
    using E = tav::news::NewsTimeStatus;
    static constexpr std::string_view TYPE_NAME = "NewsTimeStatus";
    static constexpr std::array<std::pair<E, std::string_view>, 4> VALUES = {{
        {E::SCHEDULED, "scheduled"},
        {E::TENTATIVE, "tentative"},
        {E::ALL_DAY, "all_day"},
        {E::UNKNOWN, "unknown"},
    }};
};

template <>
struct tav::core::EnumText<tav::news::NewsEventType> {
    using E = tav::news::NewsEventType;
    static constexpr std::string_view TYPE_NAME = "NewsEventType";
    static constexpr std::array<std::pair<E, std::string_view>, 8> VALUES = {{
        {E::ECONOMIC, "economic"},
        {E::HOLIDAY, "holiday"},
        {E::CENTRAL_BANK, "central_bank"},
        {E::AUCTION, "auction"},
        {E::SPEECH, "speech"},
        {E::NON_ECONOMIC, "non_economic"},
        {E::MARKET_NOTICE, "market_notice"},
        {E::UNKNOWN, "unknown"},
    }};
};

template <>
struct tav::core::EnumText<tav::news::RevisionStatus> {
    using E = tav::news::RevisionStatus;
    static constexpr std::string_view TYPE_NAME = "RevisionStatus";
    static constexpr std::array<std::pair<E, std::string_view>, 7> VALUES = {{
        {E::ORIGINAL, "original"},
        {E::UPDATED, "updated"},
        {E::CORRECTED, "corrected"},
        {E::REVISED, "revised"},
        {E::CANCELLED, "cancelled"},
        {E::DELETED, "deleted"},
        {E::UNKNOWN, "unknown"},
    }};
};

template <>
struct tav::core::EnumText<tav::news::NewsValueStatus> {
    using E = tav::news::NewsValueStatus;
    static constexpr std::string_view TYPE_NAME = "NewsValueStatus";
    static constexpr std::array<std::pair<E, std::string_view>, 6> VALUES = {{
        {E::AVAILABLE, "available"},
        {E::MISSING, "missing"},
        {E::NOT_APPLICABLE, "not_applicable"},
        {E::PENDING, "pending"},
        {E::REVISED, "revised"},
        {E::UNKNOWN, "unknown"},
    }};
};
