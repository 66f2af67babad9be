// news/DOZAFormat.hpp
//
// The DOZA news database file, "news.doza": the 8 bytes of DOZA_MAGIC, then
// one canonical JSON document (sorted keys, no white space, ASCII escapes,
// no fractional numbers) of nine logical sections and a footer. The footer
// holds a SHA-256 over the canonical text of the nine sections, which the
// reader recomputes over what it parsed, so re-indented files still read.
//
// This header holds the constants, the error kinds and the record form of a
// normalised event; DOZAWriter and DOZAReader build and check the file.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "news/NewsEvent.hpp"
#include "news/NormalizedNewsEvent.hpp"

namespace tav::news {

//! "OVTN", CR, LF, SUB, LF: the bytes every database file starts with.
inline constexpr std::string_view DOZA_MAGIC{"\x4F\x56\x54\x4E\x0D\x0A\x1A\x0A", 8};
inline constexpr std::string_view DOZA_FOOTER_MAGIC = "DOZA_END";
inline constexpr std::string_view DOZA_FILE_NAME = "news.doza";
inline constexpr std::string_view DOZA_FORMAT_FAMILY = "DOZA";
inline constexpr int DOZA_SCHEMA_MAJOR = 1;
inline constexpr int DOZA_SCHEMA_MINOR = 0;
inline constexpr std::string_view DOZA_GENERATOR_NAME = "Tavrello";
inline constexpr std::string_view DOZA_GENERATOR_VERSION = "phase66";

//! The logical sections in their logical order; the footer is not one of them.
inline constexpr std::array<std::string_view, 9> DOZA_SECTIONS = {
    "header",        "version",        "metadata",        "provider_catalog", "string_table",
    "event_index",   "event_records",  "reserved_blocks", "extension_area"};

//! Every failure of reading or writing a database; `what()` is the fixed message.
class DOZADatabaseError : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

//! A schema or feature this reader does not support.
class UnsupportedDOZASchemaError : public DOZADatabaseError {
public:
    using DOZADatabaseError::DOZADatabaseError;
};

//! The canonical JSON text of a value. Throws DOZADatabaseError for a fractional
//! number anywhere in it (the format stores exact decimals as text).
[[nodiscard]] std::string doza_canonical_json(const core::Json& value);

//! The canonical text of an object from the canonical texts of its members, given in
//! sorted key order; the same bytes as doza_canonical_json of the whole object, without
//! serialising the members a second time. Keys must need no escaping.
[[nodiscard]] std::string doza_object_text(std::span<const std::pair<std::string_view, std::string_view>> members);

//! "YYYY-MM-DDTHH:MM:SS.mmmZ", finer parts cut.
[[nodiscard]] std::string doza_utc_text(core::UtcTime instant);

//! The stored record of an event: one key per field.
[[nodiscard]] core::Json doza_event_record(const NormalizedNewsEvent& event);

//! Appends the canonical text of an event's record, written straight from its fields:
//! the bytes of doza_canonical_json(doza_event_record(event)) without building the tree.
//! Throws DOZADatabaseError as doza_canonical_json does (a fractional provider_raw number).
void append_doza_event_record(std::string& out, const NormalizedNewsEvent& event);

//! The event of a stored record. Throws DOZADatabaseError when the record is not an
//! object, lacks a required key or holds an unreadable value.
[[nodiscard]] NormalizedNewsEvent doza_event_from_record(const core::Json& record);

//! Validates a batch as one; throws DOZADatabaseError `context` + ": " + the error codes
//! joined by ", " when it does not pass.
void require_valid_batch(std::span<const NormalizedNewsEvent> events, std::string_view context);

//! The runtime event of a stored one: only scheduled events with a release instant
//! in a supported currency give one; nothing otherwise.
[[nodiscard]] std::optional<NewsEvent> normalized_event_to_runtime_event(const NormalizedNewsEvent& event);

}  // namespace tav::news
