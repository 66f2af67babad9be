// storage/DatasetDiscovery.cpp
#include "storage/DatasetDiscovery.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <system_error>

#include <sys/stat.h>

#include "core/AsciiText.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "storage/OVTBinaryReader.hpp"
#include "storage/auxiliary_data_contract.hpp"

namespace tav::storage {

namespace {

constexpr core::Nanoseconds ONE_NS{1};

char fold(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_container_name(std::string_view name) noexcept {
    constexpr std::string_view SUFFIX = ".vaza";
    if (name.size() < SUFFIX.size()) {
        return false;
    }
    const auto tail = name.substr(name.size() - SUFFIX.size());
    return std::equal(tail.begin(), tail.end(), SUFFIX.begin(), [](char a, char b) { return fold(a) == b; });
}

//! Component by component, without regard to case; the exact text breaks ties
//! so the order never depends on how the folder happened to be listed.
bool path_less(const std::filesystem::path& a, const std::filesystem::path& b) {
    auto ia = a.begin();
    auto ib = b.begin();
    for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
        const std::string& ca = ia->native();
        const std::string& cb = ib->native();
        const bool less = std::lexicographical_compare(ca.begin(), ca.end(), cb.begin(), cb.end(),
                                                       [](char x, char y) { return fold(x) < fold(y); });
        if (less) {
            return true;
        }
        const bool greater = std::lexicographical_compare(cb.begin(), cb.end(), ca.begin(), ca.end(),
                                                          [](char x, char y) { return fold(x) < fold(y); });
        if (greater) {
            return false;
        }
    }
    if (ia != a.end() || ib != b.end()) {
        return ib != b.end();
    }
    return a.native() < b.native();
}

//! Walks one folder at a time so that a folder vanishing or refusing to open
//! mid-walk loses only itself, never the rest of the listing.
void collect_containers(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) {
        return;
    }
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            return;
        }
        const auto& entry = *it;
        std::error_code type_ec;
        if (entry.is_directory(type_ec)) {
            if (!entry.is_symlink(type_ec)) {
                collect_containers(entry.path(), out);
            }
        } else if (entry.is_regular_file(type_ec) && is_container_name(entry.path().filename().native())) {
            out.push_back(entry.path());
        }
    }
}

std::string symbol_from_name(const std::string& name) {
    const auto underscore = name.find('_');
    return core::ascii_upper(underscore == std::string::npos ? std::string_view(name)
                                                       : std::string_view(name).substr(0, underscore));
}

std::optional<std::chrono::sys_days> name_date(std::string_view part) {
    const auto parsed = core::parse_iso_datetime(part);
    if (!parsed || parsed->has_time || parsed->utc_offset) {
        return std::nullopt;
    }
    return std::chrono::sys_days{parsed->day.time_since_epoch()};
}

//! The range a writer's file name "<SYMBOL>_<start date>_<end date>_ticks.vaza"
//! claims: start date midnight to the end date's last nanosecond; the 1970
//! instant when the name claims nothing usable.
CoverageRange range_from_name(const std::string& name) {
    std::vector<std::string_view> parts;
    std::string_view rest = name;
    for (auto cut = rest.find('_'); cut != std::string_view::npos; cut = rest.find('_')) {
        parts.push_back(rest.substr(0, cut));
        rest.remove_prefix(cut + 1);
    }
    parts.push_back(rest);
    if (parts.size() >= 3) {
        const auto first = name_date(parts[1]);
        const auto last = name_date(parts[2]);
        // Dates beyond the nanosecond range (about 1677..2262) claim nothing either.
        constexpr auto LOWEST = std::chrono::floor<std::chrono::days>(core::UtcTimeNs::min()) + std::chrono::days{1};
        constexpr auto HIGHEST = std::chrono::floor<std::chrono::days>(core::UtcTimeNs::max()) - std::chrono::days{1};
        if (first && last && *first <= *last && *first >= LOWEST && *last <= HIGHEST) {
            return CoverageRange(core::UtcTimeNs{*first}, core::UtcTimeNs{*last + std::chrono::days{1}} - ONE_NS);
        }
    }
    return CoverageRange{};
}

std::optional<core::UtcTimeNs> metadata_timestamp(const core::Json& metadata, std::string_view key) {
    const core::Json* value = core::find_key(metadata, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_string()) {
        return try_catalogue_timestamp(TimeValue(value->get_ref<const std::string&>()));
    }
    if (value->is_number_integer() && !value->is_number_unsigned()) {
        return try_catalogue_timestamp(TimeValue(value->get<std::int64_t>()));
    }
    if (value->is_number_unsigned() && value->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
        return try_catalogue_timestamp(TimeValue(static_cast<std::int64_t>(value->get<std::uint64_t>())));
    }
    return std::nullopt;
}

[[noreturn]] void fail(const char* message) { throw core::ValueError(message); }

std::vector<CoverageRange> segments_from(const core::Json& metadata, const CoverageRange& fallback) {
    const core::Json* listed = core::find_key(metadata, "coverage_segments");
    if (listed == nullptr || listed->is_null()) {
        return {fallback};
    }
    if (!listed->is_array() || listed->empty()) {
        fail("VAZA coverage segments are invalid.");
    }
    std::vector<CoverageRange> segments;
    segments.reserve(listed->size());
    for (const core::Json& item : *listed) {
        if (!item.is_object()) {
            fail("VAZA coverage segments are invalid.");
        }
        const auto start = metadata_timestamp(item, "start");
        const auto end = metadata_timestamp(item, "end");
        if (!start || !end || *end < *start) {
            fail("VAZA coverage segments are invalid.");
        }
        segments.emplace_back(*start, *end);
    }
    if (merge_ranges(segments).size() != segments.size()) {
        fail("VAZA coverage segments overlap or are unsorted.");
    }
    for (std::size_t i = 1; i < segments.size(); ++i) {
        if (segments[i].start() < segments[i - 1].start()) {
            fail("VAZA coverage segments are unsorted.");
        }
    }
    return segments;
}

std::string first_non_empty(const core::Json& metadata, std::initializer_list<std::string_view> keys,
                            const std::string& otherwise) {
    for (const auto key : keys) {
        std::string text = metadata_text(metadata, key);
        if (!text.empty()) {
            return text;
        }
    }
    return otherwise;
}

//! The healthy record, or the first failure as an exception.
DatasetRecord read_container(const std::filesystem::path& path, DatasetRecord record) {
    OVTBinaryReader reader(path);
    reader.open();
    const VAZAHeader& header = reader.header();
    const core::Json& metadata = reader.metadata();
    const std::vector<VAZAIndexEntry>& index = reader.index();

    if (index.empty() && header.tick_count > 0) {
        fail("VAZA index is missing.");
    }
    const core::UtcTimeNs index_start = index.empty() ? core::UtcTimeNs{} : core::from_epoch_ns(index.front().start_ns);
    const core::UtcTimeNs index_end = index.empty() ? core::UtcTimeNs{} : core::from_epoch_ns(index.back().end_ns);

    const std::uint64_t tick_count = header.tick_count;
    const std::int64_t listed = metadata_whole_number(metadata, "total_tick_count");
    if (listed != 0 && (listed < 0 || static_cast<std::uint64_t>(listed) != tick_count)) {
        fail("VAZA metadata tick count does not match header.");
    }

    std::uint64_t counted = 0;
    for (std::size_t i = 0; i < index.size(); ++i) {
        const VAZAIndexEntry& entry = index[i];
        if (entry.chunk_number != i) {
            fail("VAZA index chunk numbers are not contiguous.");
        }
        if (entry.tick_count == 0) {
            fail("VAZA index contains an empty chunk.");
        }
        if (i > 0 && entry.start_ns < index[i - 1].end_ns) {
            fail("VAZA index timestamps are not monotonic.");
        }
        counted += entry.tick_count;
    }
    if (!index.empty() && counted != tick_count) {
        fail("VAZA index does not cover all header ticks.");
    }

    const std::string symbol_text = metadata_text(metadata, "symbol");
    record.symbol = symbol_text.empty() ? record.symbol : core::ascii_upper(symbol_text);

    const CoverageRange fallback(metadata_timestamp(metadata, "start_timestamp").value_or(index_start),
                                 metadata_timestamp(metadata, "end_timestamp").value_or(index_end));
    std::vector<CoverageRange> segments = segments_from(metadata, fallback);
    const CoverageRange coverage(segments.front().start(), segments.back().end());

    std::string provider = metadata_text(metadata, "provider");
    record.provider = provider.empty() ? std::string("Unknown") : std::move(provider);
    record.instrument = first_non_empty(metadata, {"instrument", "input_symbol", "symbol"}, record.symbol);
    record.coverage = coverage;
    record.coverage_segments = std::move(segments);
    record.vaza_version = header.version != 0 ? std::int64_t{header.version}
                                              : metadata_whole_number(metadata, "format_version");
    record.integrity_status = std::string(INTEGRITY_HEALTHY);
    std::string timeframe = vaza_semantic_resolution(metadata, path);
    record.timeframe = timeframe.empty() ? std::string(TICK_SEMANTIC_RESOLUTION) : std::move(timeframe);
    // Equal to the index's own count here (or 0), so it fits.
    record.tick_count = static_cast<std::int64_t>(tick_count);
    return record;
}

}  // namespace

DatasetRecord DatasetDiscovery::inspect_vaza(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        const std::string message = "Could not inspect '" + path.string() + "': " + std::strerror(error);
        if (error == ENOENT) {
            throw core::FileNotFoundError(message);
        }
        throw core::OsError(message);
    }

    // What a corrupt record shows; the healthy path overwrites the rest.
    const std::string name = path.filename().string();
    DatasetRecord record;
    record.path = path;
    record.symbol = symbol_from_name(name);
    record.provider = "Unknown";
    record.instrument = record.symbol;
    record.coverage = range_from_name(name);
    record.coverage_segments = {record.coverage};
    record.dataset_size = static_cast<std::int64_t>(info.st_size);
    record.last_updated = core::UtcTime{std::chrono::seconds{info.st_mtim.tv_sec} +
                                        std::chrono::microseconds{info.st_mtim.tv_nsec / 1000}};
    record.vaza_version = std::nullopt;
    record.integrity_status = std::string(INTEGRITY_CORRUPT);
    record.dataset_type = "tick";
    record.timeframe = std::string(TICK_SEMANTIC_RESOLUTION);
    record.tick_count = 0;

    try {
        return read_container(path, record);
    } catch (const core::FileNotFoundError&) {
        // Gone between the size check and the open: vanished, not damaged.
        throw;
    } catch (const std::exception& error) {
        record.issue = error.what();
    } catch (...) {
        record.issue = "VAZA container could not be read.";
    }
    return record;
}

std::vector<std::filesystem::path> DatasetDiscovery::container_paths() const {
    std::vector<std::filesystem::path> paths;
    std::error_code ec;
    if (!std::filesystem::is_directory(root_, ec)) {
        return paths;
    }
    collect_containers(root_, paths);
    std::sort(paths.begin(), paths.end(), path_less);
    return paths;
}

void DatasetDiscovery::iter_records(const std::function<void(DatasetRecord)>& visit) const {
    for (const auto& path : container_paths()) {
        std::optional<DatasetRecord> record;
        try {
            record = inspect_vaza(path);
        } catch (const core::FileNotFoundError&) {
            continue;  // vanished since the listing
        }
        visit(std::move(*record));
    }
}

DatasetCatalogue DatasetDiscovery::discover() const {
    std::vector<DatasetRecord> records;
    iter_records([&records](DatasetRecord record) { records.push_back(std::move(record)); });
    return DatasetCatalogue(std::move(records));
}

}  // namespace tav::storage
