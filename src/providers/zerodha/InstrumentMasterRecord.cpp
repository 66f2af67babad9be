// providers/zerodha/InstrumentMasterRecord.cpp

#include "providers/zerodha/InstrumentMasterRecord.hpp"

#include <array>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "core/AsciiText.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/JsonFragments.hpp"
#include "core/NumberText.hpp"
#include "core/Sha256.hpp"
#include "instruments/CanonicalSymbol.hpp"
#include "providers/indian_market_provider/IndianMarketVocabulary.hpp"
#include "providers/zerodha/ZerodhaInstrumentMasterParser.hpp"

namespace tav::providers::zerodha {

namespace {

constexpr std::string_view INVALID_REQUIRED = "Instrument Master cache contains invalid required metadata.";

//! A member as text: strings as they are, numbers in their shortest form,
//! booleans as "true"/"false"; absent and null give nothing.
std::optional<std::string> instrument_master_record_text_of(const core::Json& object, std::string_view key) {
    const core::Json* value = core::find_key(object, key);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    if (value->is_string()) {
        return value->get<std::string>();
    }
    if (value->is_number_integer()) {
        return std::to_string(value->get<std::int64_t>());
    }
    if (value->is_number()) {
        return core::shortest_repr(value->get<double>());
    }
    if (value->is_boolean()) {
        return value->get<bool>() ? "true" : "false";
    }
    return core::dump_json(*value, core::JsonStyle::compact_sorted());
}

std::string text_or_empty(const core::Json& object, std::string_view key) {
    return instrument_master_record_text_of(object, key).value_or(std::string{});
}

const core::JsonStyle& instrument_master_record_canonical_style() {
    static const core::JsonStyle style = core::JsonStyle::compact_sorted();
    return style;
}

void append_text(std::string& out, std::string_view text) { core::append_json_string(out, text, instrument_master_record_canonical_style()); }

void append_optional_float(std::string& out, const std::optional<double>& value) {
    if (value) {
        core::append_json_float(out, *value, instrument_master_record_canonical_style());
    } else {
        out.append("null");
    }
}

//! The canonical text of instrument_master_record_to_dict(record), laid out
//! directly: a list of 100,000 records is checksummed on every refresh and
//! every load, and a tree per record would cost several times the text. The
//! members stand in code-point order of their keys, as the sorted writer puts
//! them; the metadata map is already in that order.
void append_canonical_record(std::string& out, const InstrumentMasterRecord& record) {
    const core::JsonStyle& style = instrument_master_record_canonical_style();
    // Text members, each written after its key (",\"key\":").
    const auto text_members = [&out](std::initializer_list<std::pair<std::string_view, std::string_view>> members) {
        for (const auto& [key, text] : members) {
            out.append(key);
            append_text(out, text);
        }
    };
    out.append("{\"aliases\":[");
    for (std::size_t i = 0; i < record.aliases.size(); ++i) {
        if (i != 0) {
            out.push_back(',');
        }
        append_text(out, record.aliases[i]);
    }
    out.append("],\"exchange_id\":");
    append_text(out, core::enum_text(record.exchange_id));
    out.append(",\"expiry\":");
    if (record.expiry) {
        append_text(out, instruments::iso_date_text(*record.expiry));
    } else {
        out.append("null");
    }
    text_members({{",\"instrument_token\":", record.instrument_token},
                  {",\"instrument_type\":", core::enum_text(record.instrument_type)},
                  {",\"isin\":", record.isin}});
    out.append(",\"lot_size\":");
    core::append_json_float(out, record.lot_size, style);
    out.append(",\"metadata\":{");
    bool first = true;
    for (const auto& [key, value] : record.metadata) {
        if (!first) {
            out.push_back(',');
        }
        first = false;
        append_text(out, key);
        out.push_back(':');
        append_text(out, value);
    }
    out.push_back('}');
    text_members({{",\"name\":", record.name},
                  {",\"option_type\":", record.option_type},
                  {",\"segment\":", record.segment},
                  {",\"series\":", record.series},
                  {",\"status\":", record.status}});
    out.append(",\"strike\":");
    append_optional_float(out, record.strike);
    out.append(",\"tick_size\":");
    core::append_json_float(out, record.tick_size, style);
    out.append(record.tradable ? ",\"tradable\":true" : ",\"tradable\":false");
    text_members({{",\"trading_symbol\":", record.trading_symbol}, {",\"underlying\":", record.underlying}});
    out.push_back('}');
}

}  // namespace

std::string InstrumentMasterRecord::canonical_symbol_id() const {
    return instruments::normalize_symbol_id(trading_symbol);
}

std::vector<std::string> InstrumentMasterRecord::search_values() const {
    std::vector<std::string> values;
    for (const std::string_view value : {std::string_view(trading_symbol), std::string_view(name),
                                         std::string_view(isin), core::enum_text(exchange_id),
                                         std::string_view(segment), std::string_view(instrument_token)}) {
        if (!value.empty()) {
            values.emplace_back(value);
        }
    }
    for (const auto& alias : aliases) {
        if (!alias.empty()) {
            values.push_back(alias);
        }
    }
    return values;
}

core::Json instrument_master_record_to_dict(const InstrumentMasterRecord& record) {
    core::Json metadata = core::Json::object();
    for (const auto& [key, value] : record.metadata) {
        metadata[std::string(key)] = std::string(value);
    }
    return core::Json{
        {"instrument_token", record.instrument_token},
        {"exchange_id", core::enum_text(record.exchange_id)},
        {"trading_symbol", record.trading_symbol},
        {"name", record.name},
        {"isin", record.isin},
        {"tick_size", record.tick_size},
        {"lot_size", record.lot_size},
        {"segment", record.segment},
        {"instrument_type", core::enum_text(record.instrument_type)},
        {"series", record.series},
        {"expiry", record.expiry ? core::Json(instruments::iso_date_text(*record.expiry)) : core::Json(nullptr)},
        {"strike", record.strike ? core::Json(*record.strike) : core::Json(nullptr)},
        {"option_type", record.option_type},
        {"underlying", record.underlying},
        {"tradable", record.tradable},
        {"status", record.status},
        {"aliases", record.aliases},
        {"metadata", std::move(metadata)},
    };
}

InstrumentMasterRecord instrument_master_record_from_dict(const core::Json& object) {
    if (!object.is_object()) {
        throw core::ValueError(std::string(INVALID_REQUIRED));
    }
    InstrumentMasterRecord record;
    record.instrument_token = text_or_empty(object, "instrument_token");
    record.trading_symbol = text_or_empty(object, "trading_symbol");
    record.segment = text_or_empty(object, "segment");
    // An absent or unreadable exchange reads as NSE; a foreign one is refused.
    record.exchange_id = indian::normalize_exchange(text_or_empty(object, "exchange_id"));
    if (record.instrument_token.empty() || record.trading_symbol.empty() || !segment_is_valid(record.segment)) {
        throw core::ValueError(std::string(INVALID_REQUIRED));
    }
    record.name = text_or_empty(object, "name");
    record.isin = text_or_empty(object, "isin");
    record.tick_size = parse_required_positive_float(text_or_empty(object, "tick_size"), "tick size");
    record.lot_size = parse_required_positive_float(text_or_empty(object, "lot_size"), "lot size");
    record.instrument_type = zerodha_instrument_type(text_or_empty(object, "instrument_type"));
    record.series = text_or_empty(object, "series");
    record.expiry = parse_optional_date(text_or_empty(object, "expiry"), "expiry");
    record.strike = parse_optional_float(text_or_empty(object, "strike"), "strike");
    record.option_type = text_or_empty(object, "option_type");
    record.underlying = text_or_empty(object, "underlying");
    if (const auto tradable = instrument_master_record_text_of(object, "tradable")) {
        record.tradable = parse_bool(*tradable, true);
    }
    record.status = instrument_master_record_text_of(object, "status").value_or("active");
    if (const core::Json* aliases = core::find_key(object, "aliases"); aliases != nullptr && aliases->is_array()) {
        for (const auto& alias : *aliases) {
            record.aliases.push_back(alias.is_string() ? alias.get<std::string>()
                                                       : core::dump_json(alias, core::JsonStyle::compact_sorted()));
        }
    }
    if (const core::Json* metadata = core::find_key(object, "metadata"); metadata != nullptr && metadata->is_object()) {
        for (const auto& [key, value] : metadata->items()) {
            record.metadata.set(key, instrument_master_record_text_of(*metadata, key).value_or(std::string{}));
        }
    }
    return record;
}

core::Json validation_statistics_to_dict(const InstrumentMasterValidationStatistics& statistics) {
    return core::Json{
        {"received", statistics.received},
        {"accepted", statistics.accepted},
        {"rejected", statistics.rejected},
        {"duplicate_tokens", statistics.duplicate_tokens},
        {"duplicate_symbols", statistics.duplicate_symbols},
        {"unexpected_fields", statistics.unexpected_fields},
        {"errors", statistics.errors},
    };
}

InstrumentMasterValidationStatistics validation_statistics_from_dict(const core::Json& object) {
    InstrumentMasterValidationStatistics statistics;
    if (!object.is_object()) {
        throw core::ValueError("Instrument Master validation statistics are not an object.");
    }
    const std::array<std::pair<std::string_view, std::int64_t*>, 6> counts{{
        {"received", &statistics.received},
        {"accepted", &statistics.accepted},
        {"rejected", &statistics.rejected},
        {"duplicate_tokens", &statistics.duplicate_tokens},
        {"duplicate_symbols", &statistics.duplicate_symbols},
        {"unexpected_fields", &statistics.unexpected_fields},
    }};
    for (const auto& [key, value] : object.items()) {
        if (key == "errors") {
            for (const auto& error : value) {
                statistics.errors.push_back(error.is_string() ? error.get<std::string>()
                                                              : core::dump_json(error, core::JsonStyle::compact_sorted()));
            }
            continue;
        }
        bool known = false;
        for (const auto& [name, count] : counts) {
            if (key == name) {
                *count = core::optional_int(object, key).value_or(0);
                known = true;
            }
        }
        if (!known) {
            throw core::ValueError("Unexpected Instrument Master validation field: " + key);
        }
    }
    return statistics;
}

core::Json instrument_master_snapshot_to_dict(const InstrumentMasterSnapshot& snapshot) {
    core::Json records = core::Json::array();
    for (const auto& record : snapshot.records) {
        records.push_back(instrument_master_record_to_dict(record));
    }
    return core::Json{
        {"schema_version", snapshot.schema_version},
        {"provider_id", snapshot.provider_id},
        {"provider_version", snapshot.provider_version},
        {"downloaded_at", core::format_iso_utc(snapshot.downloaded_at, core::IsoPrecision::AUTO)},
        {"record_count", snapshot.records.size()},
        {"checksum", snapshot.checksum},
        {"validation", validation_statistics_to_dict(snapshot.validation)},
        {"records", std::move(records)},
    };
}

std::string canonical_json(const core::Json& value) { return core::dump_json(value, core::JsonStyle::compact_sorted()); }

std::string instrument_master_checksum(const std::vector<InstrumentMasterRecord>& records) {
    // The text goes through the digest in blocks, never whole.
    constexpr std::size_t BLOCK = 1 << 16;
    core::Sha256 digest;
    std::string text;
    text.reserve(BLOCK + 4096);
    text.push_back('[');
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i != 0) {
            text.push_back(',');
        }
        append_canonical_record(text, records[i]);
        if (text.size() >= BLOCK) {
            digest.update(text);
            text.clear();
        }
    }
    text.push_back(']');
    digest.update(text);
    return digest.finish_hex();
}

std::string normalize_instrument_search(std::string_view value) {
    std::string result;
    result.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes of non-ASCII letters are kept, so names in other scripts stay searchable.
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || byte >= 0x80) {
            result.push_back(core::ascii_lower(c));
        }
    }
    return result;
}

}  // namespace tav::providers::zerodha
