// storage/ovt_binary_storage.cpp
#include "storage/ovt_binary_storage.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/AsciiText.hpp"
#include "core/AtomicFile.hpp"
#include "core/IsoTime.hpp"

namespace tav::storage {

namespace {

using core::ascii_upper;
using core::ascii_lower;

//! A metadata value as trimmed text: strings as they are, nothing for an
//! absent key or null, other values in their JSON form.
std::string metadata_text(const core::Json& metadata, std::string_view key) {
    const core::Json* value = core::find_key(metadata, key);
    if (value == nullptr || value->is_null()) {
        return {};
    }
    if (value->is_string()) {
        return std::string(core::trim_ascii(value->get_ref<const std::string&>()));
    }
    return core::dump_json(*value);
}

bool has_value(const core::Json& metadata, std::string_view key) {
    const core::Json* value = core::find_key(metadata, key);
    return value != nullptr && !value->is_null();
}

//! The integer a count field holds; nothing for a value that is not a whole
//! number (which then matches no header count).
std::optional<std::int64_t> metadata_count(const core::Json& value) {
    if (value.is_number_integer()) {
        return value.is_number_unsigned() ? static_cast<std::int64_t>(value.get<std::uint64_t>())
                                          : value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && std::abs(number) < 9.2e18) {
            return static_cast<std::int64_t>(number);  // truncates, as int() does
        }
        return std::nullopt;
    }
    if (value.is_string()) {
        const std::string_view text = core::trim_ascii(value.get_ref<const std::string&>());
        std::int64_t parsed = 0;
        const auto* end = text.data() + text.size();
        const auto* start = text.data() + (text.starts_with('+') ? 1 : 0);
        const auto result = std::from_chars(start, end, parsed);
        if (result.ec == std::errc{} && result.ptr == end && start != end) {
            return parsed;
        }
    }
    return std::nullopt;
}

//! "2024-01-02T03:04:05+00:00", with 6 or 9 fraction digits when the instant has them.
std::string iso_utc_ns(std::int64_t ns) {
    constexpr std::int64_t NS_PER_S = 1'000'000'000;
    std::int64_t seconds = ns / NS_PER_S;
    std::int64_t fraction = ns % NS_PER_S;
    if (fraction < 0) {
        fraction += NS_PER_S;
        --seconds;
    }
    std::string text = core::format_iso_naive(core::LocalTime{std::chrono::seconds{seconds}});
    if (fraction != 0) {
        char digits[16];
        if (fraction % 1000 == 0) {
            std::snprintf(digits, sizeof(digits), ".%06lld", static_cast<long long>(fraction / 1000));
        } else {
            std::snprintf(digits, sizeof(digits), ".%09lld", static_cast<long long>(fraction));
        }
        text += digits;
    }
    text += "+00:00";
    return text;
}

//! A metadata or segment time as epoch nanoseconds; nothing when unreadable.
std::optional<std::int64_t> metadata_time(const core::Json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    return vaza_epoch_ns(TimeValue(value.get_ref<const std::string&>()));
}

std::int64_t required_time(const core::Json& metadata, std::string_view key) {
    const core::Json* value = core::find_key(metadata, key);
    if (value == nullptr || value->is_null() || (value->is_string() && value->get_ref<const std::string&>().empty())) {
        throw OVTBinaryFormatError("VAZA " + std::string(key) + " metadata is missing.");
    }
    const auto ns = metadata_time(*value);
    if (!ns) {
        throw OVTBinaryFormatError("VAZA " + std::string(key) + " metadata is invalid.");
    }
    return *ns;
}

std::string expected_text(std::optional<std::string_view> expected) {
    return expected ? std::string(core::trim_ascii(*expected)) : std::string();
}

void check_coverage_segments(const core::Json& metadata, std::int64_t start_ns, std::int64_t end_ns) {
    const core::Json* segments = core::find_key(metadata, "coverage_segments");
    if (segments == nullptr || segments->is_null()) {
        return;
    }
    if (!segments->is_array() || segments->empty()) {
        throw OVTBinaryFormatError("VAZA coverage segments are invalid.");
    }
    std::optional<std::int64_t> previous_end;
    for (const auto& segment : *segments) {
        if (!segment.is_object()) {
            throw OVTBinaryFormatError("VAZA coverage segment is invalid.");
        }
        const core::Json* start_value = core::find_key(segment, "start");
        const core::Json* end_value = core::find_key(segment, "end");
        const auto start = start_value ? metadata_time(*start_value) : std::nullopt;
        const auto end = end_value ? metadata_time(*end_value) : std::nullopt;
        if (!start || !end) {
            throw OVTBinaryFormatError("VAZA coverage segment timestamp is invalid.");
        }
        if (*end < *start) {
            throw OVTBinaryFormatError("VAZA coverage segment range is invalid.");
        }
        if (*start < start_ns || *end > end_ns) {
            throw OVTBinaryFormatError("VAZA coverage segment exceeds metadata time coverage.");
        }
        // Touching segments count as overlapping: each must start after the previous one ended.
        if (previous_end && *start <= *previous_end) {
            throw OVTBinaryFormatError("VAZA coverage segments overlap or are unsorted.");
        }
        previous_end = *end;
    }
}

void add_unique(std::vector<std::string>& list, std::string text) {
    if (std::find(list.begin(), list.end(), text) == list.end()) {
        list.push_back(std::move(text));
    }
}

//! The resolution text: the first non-empty of the three keys.
std::string resolution_of(const core::Json& metadata) {
    for (const char* key : {"semantic_resolution", "timeframe", "data_type"}) {
        std::string text = metadata_text(metadata, key);
        if (!text.empty()) {
            return text;
        }
    }
    return {};
}

std::string schema_of(const core::Json& metadata) {
    std::string schema = metadata_text(metadata, "schema_id");
    if (!schema.empty()) {
        return schema;
    }
    return ascii_lower(metadata_text(metadata, "data_type")) == "tick" ? "universal.tick.v1" : "";
}

void check_edge_chunk(const VAZATickArray& records, std::vector<std::string>& errors) {
    if (records.empty()) {
        add_unique(errors, "VAZA edge chunk contains no Tick records.");
        return;
    }
    bool finite = true;
    bool spread = true;
    bool monotonic = true;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& r = records[i];
        finite = finite && std::isfinite(r.bid) && std::isfinite(r.ask) && std::isfinite(r.volume);
        spread = spread && !(r.ask < r.bid);
        monotonic = monotonic && (i == 0 || r.timestamp_ns >= records[i - 1].timestamp_ns);
    }
    if (!finite) {
        add_unique(errors, "VAZA edge Tick values are not finite.");
    }
    if (!spread) {
        add_unique(errors, "VAZA edge Tick spread is invalid.");
    }
    if (!monotonic) {
        add_unique(errors, "VAZA edge Tick timestamps are not monotonic.");
    }
}

void inspect_open_container(const std::filesystem::path& path, const std::string& expected_symbol,
                            const std::string& expected_provider, VAZADatasetCapability& result) {
    OVTBinaryReader reader(path);
    reader.open();
    const core::Json& metadata = reader.metadata();
    const VAZAHeader& header = reader.header();
    const auto& index = reader.index();
    const auto tick_count = static_cast<std::int64_t>(header.tick_count);
    const std::string symbol = ascii_upper(metadata_text(metadata, "symbol"));
    const std::string provider = metadata_text(metadata, "provider");
    const std::int64_t start_ns = required_time(metadata, "start_timestamp");
    const std::int64_t end_ns = required_time(metadata, "end_timestamp");

    result.version = header.version;
    result.symbol = symbol;
    result.provider = provider;
    result.resolution = resolution_of(metadata);
    result.schema = schema_of(metadata);
    result.start_timestamp = iso_utc_ns(start_ns);
    result.end_timestamp = iso_utc_ns(end_ns);
    result.tick_count = tick_count;
    result.chunk_count = static_cast<std::int64_t>(index.size());

    auto& errors = result.errors;
    auto& notices = result.notices;
    if (end_ns < start_ns) {
        add_unique(errors, "VAZA metadata time coverage is invalid.");
    }
    if (header.tick_count == 0) {
        add_unique(errors, "VAZA contains no Tick records.");
    }
    if (index.empty()) {
        add_unique(errors, "VAZA index is missing.");
    } else {
        std::uint64_t indexed = 0;
        for (const auto& entry : index) {
            indexed += entry.tick_count;
        }
        if (indexed != header.tick_count) {
            add_unique(errors, "VAZA indexed Tick count does not match its header.");
        }
    }
    if (symbol.empty()) {
        add_unique(errors, "VAZA symbol metadata is missing.");
    }
    if (provider.empty()) {
        add_unique(errors, "VAZA provider metadata is missing.");
    }
    if (!expected_symbol.empty() && ascii_upper(expected_symbol) != symbol) {
        add_unique(errors, "VAZA symbol metadata does not match the selected dataset.");
    }
    if (!expected_provider.empty() && ascii_lower(expected_provider) != ascii_lower(provider)) {
        add_unique(errors, "VAZA provider metadata does not match the selected dataset.");
    }
    const std::string data_type = ascii_lower(metadata_text(metadata, "data_type"));
    if (!data_type.empty() && data_type != "tick") {
        add_unique(errors, "VAZA schema is not Tick data.");
    }
    const std::string semantic = ascii_lower(metadata_text(metadata, "semantic_resolution"));
    if (!semantic.empty() && semantic != "tick") {
        add_unique(errors, "VAZA semantic resolution is not Tick.");
    }
    const std::string timeframe = ascii_lower(metadata_text(metadata, "timeframe"));
    if (!timeframe.empty() && timeframe != "tick") {
        add_unique(errors, "VAZA timeframe metadata is not Tick.");
    }

    if (data_type.empty()) {
        add_unique(notices, "VAZA data-type metadata is absent; compatible Tick records were detected.");
    }
    if (metadata_text(metadata, "format_version").empty()) {
        add_unique(notices, "VAZA format metadata is absent; compatible header version " +
                                std::to_string(header.version) + " is readable.");
    }

    if (has_value(metadata, "total_tick_count")) {
        const auto persisted = metadata_count(metadata["total_tick_count"]);
        if (!persisted || *persisted != tick_count) {
            add_unique(errors, "VAZA metadata/header Tick counts do not match.");
        }
    } else {
        add_unique(notices, "VAZA persisted Tick-count metadata is absent; the indexed count is usable.");
    }

    for (std::size_t k = 0; k < index.size(); ++k) {
        if (index[k].chunk_number != k) {
            add_unique(errors, "VAZA index chunk numbers are not contiguous.");
            break;
        }
        if (index[k].tick_count == 0) {
            add_unique(errors, "VAZA index contains an empty chunk.");
            break;
        }
        if (k > 0 && index[k].start_ns < index[k - 1].end_ns) {
            add_unique(errors, "VAZA index timestamps are not monotonic.");
            break;
        }
    }

    if (!index.empty()) {
        VAZATickArray records;
        reader.read_chunk_into(0, records);
        check_edge_chunk(records, errors);
        if (index.size() > 1) {
            reader.read_chunk_into(static_cast<std::int64_t>(index.size()) - 1, records);
            check_edge_chunk(records, errors);
        }
        if (index.front().start_ns < start_ns || index.back().end_ns > end_ns) {
            add_unique(errors, "VAZA indexed coverage exceeds its metadata coverage.");
        }
    }
}

}  // namespace

VAZAPublicationSummary validate_vaza_publication(const std::filesystem::path& path,
                                                 std::optional<std::string_view> expected_symbol,
                                                 std::optional<std::string_view> expected_provider) {
    OVTBinaryReader reader(path);
    reader.open();
    const core::Json& metadata = reader.metadata();
    const VAZAHeader& header = reader.header();
    const auto& index = reader.index();
    const auto header_count = static_cast<std::int64_t>(header.tick_count);

    if (!has_value(metadata, "total_tick_count")) {
        throw OVTBinaryFormatError("VAZA persisted tick count metadata is missing.");
    }
    const auto metadata_count_value = metadata_count(metadata["total_tick_count"]);
    if (!metadata_count_value || *metadata_count_value != header_count) {
        throw OVTBinaryFormatError("VAZA metadata tick count does not match header.");
    }
    if (header.tick_count > 0 && index.empty()) {
        throw OVTBinaryFormatError("VAZA index is missing.");
    }
    VAZATickArray records;
    std::uint64_t decoded = 0;
    for (std::size_t k = 0; k < index.size(); ++k) {
        const VAZAIndexEntry& entry = index[k];
        if (entry.chunk_number != k) {
            throw OVTBinaryFormatError("VAZA index chunk numbers are not contiguous.");
        }
        if (entry.tick_count == 0) {
            throw OVTBinaryFormatError("VAZA index contains an empty chunk.");
        }
        if (k > 0 && entry.start_ns < index[k - 1].end_ns) {
            throw OVTBinaryFormatError("VAZA index timestamps are not monotonic.");
        }
        reader.read_chunk_into(static_cast<std::int64_t>(k), records);
        if (records.size() != entry.tick_count) {
            throw OVTBinaryFormatError("VAZA chunk count does not match index.");
        }
        decoded += records.size();
    }
    if (decoded != header.tick_count) {
        throw OVTBinaryFormatError("VAZA readable tick count does not match header.");
    }
    const std::string symbol = ascii_upper(metadata_text(metadata, "symbol"));
    const std::string provider = metadata_text(metadata, "provider");
    if (symbol.empty()) {
        throw OVTBinaryFormatError("VAZA symbol metadata is missing.");
    }
    if (provider.empty()) {
        throw OVTBinaryFormatError("VAZA provider metadata is missing.");
    }
    const std::string wanted_symbol = expected_text(expected_symbol);
    if (!wanted_symbol.empty() && ascii_upper(wanted_symbol) != symbol) {
        throw OVTBinaryFormatError("VAZA symbol metadata does not match publication request.");
    }
    const std::string wanted_provider = expected_text(expected_provider);
    if (!wanted_provider.empty() && ascii_lower(wanted_provider) != ascii_lower(provider)) {
        throw OVTBinaryFormatError("VAZA provider metadata does not match publication request.");
    }
    const std::int64_t start_ns = required_time(metadata, "start_timestamp");
    const std::int64_t end_ns = required_time(metadata, "end_timestamp");
    if (end_ns < start_ns) {
        throw OVTBinaryFormatError("VAZA metadata time coverage is invalid.");
    }
    check_coverage_segments(metadata, start_ns, end_ns);

    VAZAPublicationSummary summary;
    summary.header_tick_count = header_count;
    summary.metadata_tick_count = *metadata_count_value;
    summary.actual_tick_count = static_cast<std::int64_t>(decoded);
    summary.index_count = static_cast<std::int64_t>(index.size());
    summary.symbol = symbol;
    summary.provider = provider;
    summary.start_timestamp = iso_utc_ns(start_ns);
    summary.end_timestamp = iso_utc_ns(end_ns);
    return summary;
}

VAZADatasetCapability inspect_vaza_replay_capability(const std::filesystem::path& path,
                                                     std::optional<std::string_view> expected_symbol,
                                                     std::optional<std::string_view> expected_provider) noexcept {
    VAZADatasetCapability result;
    // A failure ends the inspection with one more error; the findings made before it stay.
    try {
        try {
            const std::string wanted_symbol = expected_text(expected_symbol);
            const std::string wanted_provider = expected_text(expected_provider);
            // Value fields are set only once the envelope has been read, so a
            // failure before that leaves them at their defaults.
            inspect_open_container(path, wanted_symbol, wanted_provider, result);
        } catch (const OVTBinaryFormatError& error) {
            const std::string message = error.what();
            add_unique(result.errors, message.empty() ? "VAZA format is not readable." : message);
        } catch (const core::FileNotFoundError&) {
            add_unique(result.errors, "Dataset file is not available.");
        } catch (const core::OsError&) {
            add_unique(result.errors, "VAZA metadata or index could not be read.");
        } catch (const std::filesystem::filesystem_error&) {
            add_unique(result.errors, "VAZA metadata or index could not be read.");
        } catch (const VAZAMetadataReadError&) {
            add_unique(result.errors, "VAZA metadata or index could not be read.");
        } catch (...) {
            add_unique(result.errors, "VAZA could not be decoded.");
        }
    } catch (...) {
        // Only the error list itself failing to grow (out of memory) lands here.
        result.errors.clear();
        try {
            result.errors.emplace_back("VAZA could not be decoded.");
        } catch (...) {
        }
    }
    result.readable = result.errors.empty();
    result.replayable = result.readable && result.tick_count > 0;
    return result;
}

std::filesystem::path vaza_temp_path(const std::filesystem::path& destination, VAZATempName scheme) {
    if (scheme == VAZATempName::MERGE_TMP) {
        std::filesystem::path name = destination.stem();
        name += ".merge_tmp.vaza";
        return destination.parent_path() / name;
    }
    std::filesystem::path temp = destination;
    temp += ".part";
    return temp;
}

core::TempNameScheme vaza_temp_name_scheme(VAZATempName scheme) {
    const auto namer = [scheme](const std::filesystem::path& target) { return vaza_temp_path(target, scheme); };
    if (scheme == VAZATempName::MERGE_TMP) {
        // A merge's temporary has a clean-up of its own, which keeps one that holds ticks.
        return namer;
    }
    return {namer, [part = core::temp_names::suffix(".part")](std::string_view name) { return part.origin_of(name); }};
}

VAZAPublication publish_vaza(const std::filesystem::path& destination, const core::Json& metadata,
                             const std::function<void(OVTBinaryWriter&)>& write, const VAZAPublishOptions& options) {
    const VAZATempName scheme = options.temp_name;
    if (destination.has_parent_path()) {
        std::filesystem::create_directories(destination.parent_path());
    }
    core::AtomicFile file(destination, core::AtomicFileOptions{}.with_temp_name(vaza_temp_name_scheme(scheme)));
    {
        OVTBinaryWriter writer(file.writer(), metadata, options.chunk_size);
        writer.open();
        write(writer);
        writer.close();
    }
    // Validated before the commit is taken: the lock only covers the rename.
    VAZAPublication publication;
    publication.summary = validate_vaza_publication(
        file.temp_path(),
        options.expected_symbol ? std::optional<std::string_view>(*options.expected_symbol) : std::nullopt,
        options.expected_provider ? std::optional<std::string_view>(*options.expected_provider) : std::nullopt);
    DatasetSourceCoordinator& coordinator =
        options.coordinator != nullptr ? *options.coordinator : dataset_source_coordinator();
    auto commit = coordinator.acquire_commit(destination);
    file.commit();
    publication.source_generation = commit.advance_after_publication();
    return publication;
}

}  // namespace tav::storage
