// providers/imports/HistDataImportAdapter.cpp
#include "providers/imports/HistDataImportAdapter.hpp"

#include <zip.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <system_error>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "providers/imports/CsvRecordValidation.hpp"
#include "providers/imports/ImportErrors.hpp"
#include "providers/imports/ImportNameInference.hpp"

namespace tav::providers::imports {

namespace {

constexpr const char* UNREADABLE_ZIP = "The selected ZIP archive could not be read.";
constexpr const char* UNSAFE_ZIP = "The selected ZIP archive contains an unsafe file path.";
constexpr const char* TOO_LARGE = "The selected ZIP archive contains a file that is too large to import.";
constexpr const char* TOO_MANY_ENTRIES = "The selected ZIP archive contains too many files to import.";
constexpr const char* NO_ZIP_MEMBER = "Tavrello could not find a supported historical-data file in this ZIP archive.";
constexpr const char* NO_FOLDER_MEMBER =
    "Tavrello could not find supported historical-data files in the selected folder.";
constexpr const char* NO_TIMESTAMPS = "Tavrello could not read timestamps from the selected HistData files.";
constexpr const char* MIXED_TIMEFRAMES = "The selected HistData source contains more than one timeframe.";
constexpr const char* NEW_YORK = "America/New_York";
constexpr const char* NEW_YORK_NOTE =
    "HistData times are New York local time (with daylight saving); they are stored as UTC.";

const std::regex& histdata_name_pattern() {
    static const std::regex PATTERN("DAT_ASCII_([A-Z0-9]{6})_(T|M[0-9]+|H[0-9]+|D[0-9]*)_([0-9]{6}|[0-9]{4})",
                                    std::regex::icase | std::regex::optimize);
    return PATTERN;
}

[[noreturn]] void fail(ImportErrorCategory category, const std::string& message) {
    throw ImportWorkflowError(category, message);
}

//! "3.2 GB", "9.0 MB", "512 B".
std::string byte_text(std::uintmax_t bytes) {
    static constexpr const char* UNITS[] = {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < std::size(UNITS)) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, UNITS[unit]);
    return text;
}

//! Refuses an expansion of `expanded` bytes from `compressed` beyond the limits' ratio.
void check_expansion(std::uintmax_t expanded, std::uintmax_t compressed, const HistDataArchiveLimits& limits) {
    if (expanded < limits.ratio_floor_bytes || expanded <= limits.max_expansion_ratio * std::max<std::uintmax_t>(compressed, 1)) {
        return;
    }
    fail(ImportErrorCategory::FILE_UNREADABLE,
         "The selected ZIP archive expands to " + std::to_string(expanded / std::max<std::uintmax_t>(compressed, 1)) +
             " times its size (" + byte_text(expanded) + " from " + byte_text(compressed) +
             "), which no market-data export does; it was not read.");
}

bool has_suffix(const std::filesystem::path& path, std::string_view suffix) {
    return ascii_lower(path.extension().string()) == suffix;
}

struct ZipCloser {
    void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t* file) const noexcept { zip_fclose(file); }
};

ZipArchive open_zip(const std::filesystem::path& path) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) {
        fail(ImportErrorCategory::FILE_UNREADABLE, UNREADABLE_ZIP);
    }
    return ZipArchive(archive);
}

//! The last component of an entry name, "\" counting as a separator.
std::string last_component(std::string_view name) {
    const std::size_t cut = name.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

//! A private folder "tavrello_histdata_XXXXXX" removed with its content when the scope ends.
class PrivateFolder {
public:
    PrivateFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavrello_histdata_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            core::throw_os_error("Cannot create a temporary folder", errno);
        }
        path_ = pattern;
    }
    ~PrivateFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

//! Members as local files: plain paths as they lie, archive entries streamed
//! into generated names of a private folder that lives as long as this object.
class MaterializedMembers {
public:
    MaterializedMembers(const std::vector<HistDataMember>& members, std::uintmax_t max_bytes,
                        const core::CancellationToken* cancellation = nullptr) {
        for (std::size_t i = 0; i < members.size(); ++i) {
            const HistDataMember& member = members[i];
            if (member.entry.empty()) {
                paths_.push_back(member.path);
                continue;
            }
            if (!folder_) {
                folder_.emplace();
            }
            char prefix[32];
            std::snprintf(prefix, sizeof prefix, "%04zu_", i);
            const auto target = folder_->path() / (prefix + last_component(member.entry));
            HistDataImportAdapter::copy_archive_member(member, target, max_bytes, cancellation);
            paths_.push_back(target);
        }
    }

    [[nodiscard]] const std::vector<std::filesystem::path>& paths() const noexcept { return paths_; }

private:
    std::optional<PrivateFolder> folder_;
    std::vector<std::filesystem::path> paths_;
};

}  // namespace

void HistDataImportAdapter::copy_archive_member(const HistDataMember& member, const std::filesystem::path& target,
                                                std::uintmax_t max_bytes, const core::CancellationToken* cancellation) {
    const ZipArchive archive = open_zip(member.path);
    const zip_int64_t index = zip_name_locate(archive.get(), member.entry.c_str(), 0);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (index < 0 || zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
        (stat.valid & ZIP_STAT_SIZE) == 0) {
        fail(ImportErrorCategory::FILE_UNREADABLE, UNREADABLE_ZIP);
    }
    std::error_code error;
    const auto space = std::filesystem::space(target.parent_path(), error);
    if (stat.size > max_bytes || (!error && stat.size > space.available)) {
        fail(ImportErrorCategory::FILE_UNREADABLE, TOO_LARGE);
    }
    const std::unique_ptr<zip_file_t, ZipFileCloser> entry(
        zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
    if (!entry) {
        fail(ImportErrorCategory::FILE_UNREADABLE, UNREADABLE_ZIP);
    }
    std::ofstream out(target, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    std::uintmax_t copied = 0;
    while (true) {
        raise_if_import_cancelled(cancellation);
        const zip_int64_t n = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (n < 0) {
            fail(ImportErrorCategory::FILE_UNREADABLE, UNREADABLE_ZIP);
        }
        if (n == 0) {
            break;
        }
        copied += static_cast<std::uintmax_t>(n);
        // An entry that inflates beyond what it declares is not copied on.
        if (copied > stat.size || copied > max_bytes) {
            fail(ImportErrorCategory::FILE_UNREADABLE, TOO_LARGE);
        }
        out.write(buffer.data(), static_cast<std::streamsize>(n));
    }
    out.close();
    if (!out) {
        core::throw_os_error("Cannot write", target.string(), errno);
    }
}

bool HistDataImportAdapter::is_histdata_csv(std::string_view file_name) { return histdata_name(file_name).has_value(); }

std::optional<HistDataName> HistDataImportAdapter::histdata_name(std::string_view file_name) {
    const std::string stem = std::filesystem::path(last_component(file_name)).stem().string();
    std::smatch match;
    if (!std::regex_search(stem, match, histdata_name_pattern())) {
        return std::nullopt;
    }
    HistDataName name;
    name.symbol = ascii_upper(match[1].str());
    const std::string timeframe = ascii_upper(match[2].str());
    if (timeframe == "T") {
        name.timeframe = "Tick";
    } else if (timeframe.front() == 'D') {
        name.timeframe = "D1";
    } else {
        name.timeframe = timeframe;
    }
    name.period = match[3].str();
    return name;
}

std::optional<HistDataName> HistDataMember::name() const {
    return HistDataImportAdapter::histdata_name(entry.empty() ? path.filename().string() : entry);
}

void HistDataImportAdapter::validate_member(std::string_view entry_name) {
    std::string name(entry_name);
    std::replace(name.begin(), name.end(), '\\', '/');
    const bool absolute = !name.empty() && name.front() == '/';
    const bool drive = name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
    bool climbs = false;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        climbs = climbs || name.compare(start, end - start, "..") == 0;
        start = end + 1;
    }
    if (absolute || drive || climbs) {
        fail(ImportErrorCategory::FILE_UNREADABLE, UNSAFE_ZIP);
    }
}

std::vector<std::string> HistDataImportAdapter::zip_members(const std::filesystem::path& path,
                                                         const HistDataArchiveLimits& limits) {
    const ZipArchive archive = open_zip(path);
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0) {
        fail(ImportErrorCategory::FILE_UNREADABLE, UNREADABLE_ZIP);
    }
    if (static_cast<std::uint64_t>(count) > limits.max_entries) {
        fail(ImportErrorCategory::FILE_UNREADABLE, TOO_MANY_ENTRIES);
    }
    std::vector<std::string> members;
    std::uintmax_t declared = 0;
    std::uintmax_t compressed = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(archive.get(), index, 0);
        if (raw == nullptr) {
            fail(ImportErrorCategory::FILE_UNREADABLE, UNREADABLE_ZIP);
        }
        const std::string name(raw);
        validate_member(name);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive.get(), index, 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK) {
            fail(ImportErrorCategory::FILE_UNREADABLE, UNSAFE_ZIP);
        }
        const bool directory = !name.empty() && (name.back() == '/' || name.back() == '\\');
        if (!directory && has_suffix(last_component(name), ".csv") && is_histdata_csv(last_component(name))) {
            zip_stat_t stat;
            zip_stat_init(&stat);
            if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0 ||
                (stat.valid & ZIP_STAT_COMP_SIZE) == 0) {
                fail(ImportErrorCategory::FILE_UNREADABLE, UNREADABLE_ZIP);
            }
            check_expansion(stat.size, stat.comp_size, limits);
            declared += stat.size;
            compressed += stat.comp_size;
            if (declared > limits.max_member_total_bytes) {
                fail(ImportErrorCategory::FILE_UNREADABLE,
                     "The selected ZIP archive expands to more than " + byte_text(limits.max_member_total_bytes) +
                         ", the most Tavrello imports from one archive; it was not read.");
            }
            members.push_back(name);
        }
    }
    if (members.empty()) {
        fail(ImportErrorCategory::FORMAT_UNRECOGNIZED, NO_ZIP_MEMBER);
    }
    // Many members each just under the ratio still make one bomb.
    check_expansion(declared, compressed, limits);
    std::sort(members.begin(), members.end());
    return members;
}

std::vector<HistDataMember> HistDataImportAdapter::members(const ImportSource& source) {
    if (source.paths.size() != 1) {
        return {};
    }
    const std::filesystem::path& path = source.paths.front();
    std::error_code error;
    std::vector<HistDataMember> found;
    auto add_archive = [&](const std::filesystem::path& archive) {
        for (auto& entry : zip_members(archive)) {
            found.push_back({archive, std::move(entry)});
        }
    };
    if (std::filesystem::is_directory(path, error)) {
        // Directory links are not followed: a link cannot pull in files from elsewhere.
        for (auto it = std::filesystem::recursive_directory_iterator(path, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (!it->is_regular_file(error)) {
                continue;
            }
            const auto& file = it->path();
            if (has_suffix(file, ".csv") && is_histdata_csv(file.filename().string())) {
                found.push_back({file, {}});
            } else if (has_suffix(file, ".zip")) {
                add_archive(file);
            }
        }
        if (found.empty()) {
            fail(ImportErrorCategory::FORMAT_UNRECOGNIZED, NO_FOLDER_MEMBER);
        }
        std::sort(found.begin(), found.end(),
                  [](const HistDataMember& a, const HistDataMember& b) { return a.reference() < b.reference(); });
        return found;
    }
    if (!std::filesystem::is_regular_file(path, error)) {
        return {};
    }
    if (has_suffix(path, ".csv")) {
        if (is_histdata_csv(path.filename().string())) {
            found.push_back({path, {}});
        }
    } else if (has_suffix(path, ".zip")) {
        add_archive(path);
    }
    return found;
}

ImportFormat HistDataImportAdapter::format_for(const ImportSource& source) {
    std::error_code error;
    if (!source.paths.empty() && std::filesystem::is_directory(source.paths.front(), error)) {
        return ImportFormat::FOLDER;
    }
    return !source.paths.empty() && has_suffix(source.paths.front(), ".zip") ? ImportFormat::ZIP : ImportFormat::CSV;
}

ImportOptions HistDataImportAdapter::histdata_options(const ImportOptions& options, const HistDataName& name) {
    ImportOptions out = options;
    if (out.provider_id.empty()) {
        out.provider_id = ADAPTER_ID;
    }
    if (out.imported_symbol.empty()) {
        out.imported_symbol = name.symbol;
    }
    if (out.market_id == core::MarketId::UNKNOWN) {
        out.market_id = core::MarketId::FOREX;
    }
    if (out.exchange_id == core::ExchangeId::UNKNOWN) {
        out.exchange_id = core::ExchangeId::FOREX_VIRTUAL;
    }
    if (!out.metadata.is_object()) {
        out.metadata = empty_metadata();
    }
    out.metadata["first_row_is_data"] = true;
    out.timeframe = name.timeframe;
    if (name.is_tick()) {
        out.data_type = AcquisitionDataType::TICK;
    } else {
        // "20170102 170000;open;high;low;close;volume", the volume always 0.
        out.data_type = AcquisitionDataType::CANDLE;
        ImportColumnMapping mapping;
        mapping.set_role(ImportColumnRole::TIMESTAMP, "Column 1");
        mapping.set_role(ImportColumnRole::OPEN, "Column 2");
        mapping.set_role(ImportColumnRole::HIGH, "Column 3");
        mapping.set_role(ImportColumnRole::LOW, "Column 4");
        mapping.set_role(ImportColumnRole::CLOSE, "Column 5");
        out.column_mapping = std::move(mapping);
    }
    if (out.timezone.mode == ImportTimezoneMode::UNKNOWN || core::trim_ascii(out.timezone.timezone_name).empty()) {
        out.timezone = {ImportTimezoneMode::PROVIDER_TIME, NEW_YORK, NEW_YORK_NOTE, empty_metadata()};
    }
    return out;
}

namespace {

//! The one name (symbol and timeframe) of a selection's members; throws when they differ.
HistDataName histdata_common_name(const std::vector<HistDataMember>& found, const ImportOptions& options) {
    std::optional<HistDataName> common;
    for (const auto& member : found) {
        const std::optional<HistDataName> name = member.name();
        if (!name) {
            continue;
        }
        if (!common) {
            common = name;
            continue;
        }
        if (name->symbol != common->symbol && options.imported_symbol.empty()) {
            fail(ImportErrorCategory::FORMAT_UNRECOGNIZED, "The selected HistData source contains more than one symbol.");
        }
        if (name->timeframe != common->timeframe) {
            fail(ImportErrorCategory::FORMAT_UNRECOGNIZED, MIXED_TIMEFRAMES);
        }
    }
    if (!common) {
        throw core::ValueError("Unsupported CSV format.");
    }
    return *common;
}

}  // namespace

namespace {

//! The claim on a selection of `member_count` members, from its first member's preview.
ImportFormatDetection histdata_detection(const ImportSource& source, std::size_t member_count,
                                         const HistDataName& name, const ImportPreview& first) {
    ImportFormatDetection detection;
    detection.adapter_id = HistDataImportAdapter::ADAPTER_ID;
    detection.format_id = HistDataImportAdapter::format_for(source);
    detection.confidence = 0.99;
    detection.matched_by = {"histdata filename", name.is_tick() ? "headerless bid/ask schema" : "headerless bar schema"};
    const auto fingerprint = first.detection.metadata.find("header_fingerprint");
    detection.metadata = core::Json{
        {"adapter_priority", HistDataImportAdapter::ADAPTER_PRIORITY},
        {"detected_source", "HistData"},
        {"member_count", static_cast<std::int64_t>(member_count)},
        {"data_shape", name.is_tick() ? "tick_bid_ask" : "ohlc"},
        {"has_header", false},
        {"delimiter", first.metadata.value("delimiter", std::string(name.is_tick() ? "," : ";"))},
        {"header_fingerprint", fingerprint != first.detection.metadata.end() ? *fingerprint : core::Json("")},
        {"mapping_required", false},
        {"symbol", name.symbol},
        {"timeframe", name.timeframe},
    };
    return detection;
}

}  // namespace

std::optional<ImportFormatDetection> HistDataImportAdapter::detect(const ImportSource& source) const {
    const std::vector<HistDataMember> found = members(source);
    if (found.empty()) {
        return std::nullopt;
    }
    const HistDataName name = histdata_common_name(found, {});
    const MaterializedMembers local({found.front()}, max_member_bytes_);
    const ImportPreview first =
        csv_.preview(ImportSource::from_path(local.paths().front()), histdata_options({}, name));
    return histdata_detection(source, found.size(), name, first);
}

ImportPreview HistDataImportAdapter::preview(const ImportSource& source, const ImportOptions& options) const {
    return preview_with_progress(source, options, {}, nullptr);
}

ImportPreview HistDataImportAdapter::preview_with_progress(const ImportSource& source, const ImportOptions& options,
                                                           const ImportProgressCallback& progress,
                                                           const core::CancellationToken* cancellation) const {
    const std::vector<HistDataMember> found = members(source);
    if (found.empty()) {
        throw core::ValueError("Unsupported CSV format.");
    }
    const HistDataName name = histdata_common_name(found, options);
    const ImportOptions member_options = histdata_options(options, name);
    const std::size_t count = found.size();
    const auto report = [&](std::size_t done, std::string_view member) {
        if (progress) {
            progress(core::Json{{"stage", "previewing"},
                                {"percent", static_cast<std::int64_t>(done * 100 / count)},
                                {"member", static_cast<std::int64_t>(std::min(done + 1, count))},
                                {"member_count", static_cast<std::int64_t>(count)},
                                {"current_member", std::string(member)}});
        }
    };
    std::vector<ImportPreview> previews;
    previews.reserve(count);
    // One copy at a time: the temporary folder holds a single member.
    for (std::size_t k = 0; k < count; ++k) {
        raise_if_import_cancelled(cancellation);
        const HistDataMember& member = found[k];
        report(k, last_component(member.entry.empty() ? member.path.filename().string() : member.entry));
        const MaterializedMembers local({member}, max_member_bytes_, cancellation);
        previews.push_back(csv_.preview(ImportSource::from_path(local.paths().front()), member_options));
    }
    raise_if_import_cancelled(cancellation);
    report(count, {});
    if (std::none_of(previews.begin(), previews.end(), [](const ImportPreview& p) { return p.start_datetime; })) {
        fail(ImportErrorCategory::FORMAT_UNRECOGNIZED, NO_TIMESTAMPS);
    }
    std::optional<ImportFormatDetection> detection = histdata_detection(source, count, name, previews.front());

    std::vector<std::size_t> order(previews.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto& sa = previews[a].start_datetime;
        const auto& sb = previews[b].start_datetime;
        return sa && (!sb || sa->utc() < sb->utc());
    });
    core::Json periods = core::Json::array();
    core::Json gaps = core::Json::array();
    const ImportPreview* previous = nullptr;
    for (const std::size_t i : order) {
        const ImportPreview& p = previews[i];
        periods.push_back({{"source", found[i].reference()},
                           {"start", p.start_datetime ? core::Json(p.start_datetime->iso_text()) : core::Json(nullptr)},
                           {"end", p.end_datetime ? core::Json(p.end_datetime->iso_text()) : core::Json(nullptr)},
                           {"rows", p.rows ? core::Json(*p.rows) : core::Json(nullptr)}});
        if (previous != nullptr && previous->end_datetime && p.start_datetime) {
            const auto days = std::chrono::floor<std::chrono::days>(p.start_datetime->utc() -
                                                                     previous->end_datetime->utc());
            if (days.count() >= 7) {
                gaps.push_back({{"start", previous->end_datetime->iso_text()},
                                {"end", p.start_datetime->iso_text()},
                                {"duration_days", days.count()}});
            }
        }
        previous = &p;
    }

    ImportPreview result = previews.front();
    result.detection = std::move(*detection);
    result.imported_symbol = member_options.imported_symbol;
    result.provider_id = options.provider_id.empty() ? ADAPTER_ID : options.provider_id;
    result.market_id = member_options.market_id;
    result.exchange_id = member_options.exchange_id;
    result.data_type = member_options.data_type;
    result.timeframe = name.timeframe;
    result.start_datetime.reset();
    result.end_datetime.reset();
    std::int64_t rows = 0;
    // Each member's preview counted all of its rows; the source holds them all.
    std::int64_t total_rows = 0;
    for (const auto& p : previews) {
        const auto counted = p.metadata.is_object() ? p.metadata.find("total_row_count") : p.metadata.end();
        total_rows += counted != p.metadata.end() && counted->is_number_integer() ? counted->get<std::int64_t>()
                                                                                  : p.rows.value_or(0);
        if (p.start_datetime && (!result.start_datetime || p.start_datetime->utc() < result.start_datetime->utc())) {
            result.start_datetime = p.start_datetime;
        }
        if (p.end_datetime && (!result.end_datetime || p.end_datetime->utc() > result.end_datetime->utc())) {
            result.end_datetime = p.end_datetime;
        }
        rows += p.rows.value_or(0);
    }
    result.rows = rows;
    result.timezone = member_options.timezone;
    result.metadata["total_row_count"] = total_rows;
    result.metadata["histdata_member_count"] = static_cast<std::int64_t>(found.size());
    result.metadata["source_format"] = core::enum_text(format_for(source));
    result.metadata["source_periods"] = std::move(periods);
    result.metadata["coverage_gaps"] = std::move(gaps);
    result.metadata["mapping_required"] = false;
    result.metadata["normalized_symbol"] = member_options.imported_symbol;
    result.metadata["source_symbol"] = member_options.imported_symbol;
    result.metadata["timeframe"] = name.timeframe;
    return result;
}

namespace {

//! The rows of all `members` at `first_rows` rows in the first one's bytes.
std::size_t estimated_rows(const std::vector<std::filesystem::path>& members, std::size_t first_rows) {
    std::error_code error;
    const auto first_bytes = std::filesystem::file_size(members.front(), error);
    if (error || first_bytes == 0) {
        return first_rows;
    }
    std::uintmax_t bytes = 0;
    for (const auto& member : members) {
        const auto size = std::filesystem::file_size(member, error);
        bytes += error ? first_bytes : size;
    }
    const double estimate = static_cast<double>(first_rows) * static_cast<double>(bytes) /
                            static_cast<double>(first_bytes) * 1.02;
    return static_cast<std::size_t>(estimate) + 1;
}

//! The records of one member dataset, appended to the merge.
void histdata_append(std::vector<storage::TickRecord>& out, const storage::UniversalDataset& dataset) {
    const auto block = dataset.tick_records();
    out.insert(out.end(), block.begin(), block.end());
}
void histdata_append(std::vector<storage::OHLCRecord>& out, const storage::UniversalDataset& dataset) {
    const auto block = dataset.ohlc_records();
    out.insert(out.end(), block.begin(), block.end());
}

}  // namespace

template <typename Record>
ImportAdapterResult HistDataImportAdapter::merge_members(const ImportSource& source,
                                                         const std::vector<HistDataMember>& found,
                                                         const ImportOptions& options,
                                                         const ImportOptions& member_options,
                                                         const ImportProgressCallback& progress,
                                                         const core::CancellationToken* cancellation) const {
    const MaterializedMembers local(found, max_member_bytes_, cancellation);
    std::optional<ImportAdapterResult> first;
    // A lone member's dataset is the import's, as read: the CSV reading has
    // already dropped its duplicate rows, so its records are not copied.
    std::optional<storage::UniversalDataset> lone;
    std::vector<Record> records;
    std::int64_t rows_read = 0;
    std::int64_t rows_rejected = 0;
    core::Json first_rejected;
    std::int64_t rows_far = 0;
    core::Json first_far;
    // Rows each member's reading dropped as repeats of one another.
    std::int64_t member_duplicates = 0;
    const std::size_t n = local.paths().size();
    for (std::size_t k = 0; k < n; ++k) {
        raise_if_import_cancelled(cancellation);
        ImportAdapterResult member =
            csv_.import_data(ImportSource::from_path(local.paths()[k]), member_options, {}, cancellation);
        if (n == 1) {
            lone = member.dataset;
        } else {
            if (k == 0) {
                // Room for every member at the first one's rows per byte, so
                // the merge does not grow by copying what it holds.
                records.reserve(estimated_rows(local.paths(), member.dataset.record_count()));
            }
            histdata_append(records, member.dataset);
        }
        rows_read += member.statistics.value("rows_read", std::int64_t{0});
        member_duplicates += member.statistics.value("exact_duplicates", std::int64_t{0});
        const std::int64_t member_rejected = member.statistics.value("rows_rejected", std::int64_t{0});
        if (member_rejected > 0 && rows_rejected == 0) {
            first_rejected = core::Json{{"first_rejected_row", member.statistics.value("first_rejected_row",
                                                                                       std::int64_t{0})},
                                        {"first_rejected_text", found[k].reference() + ": " +
                                                                    member.statistics.value("first_rejected_text",
                                                                                            std::string())},
                                        {"first_rejected_reason",
                                         member.statistics.value("first_rejected_reason", std::string())}};
        }
        rows_rejected += member_rejected;
        if (const std::int64_t member_far = member.statistics.value("rows_far_outside", std::int64_t{0});
            member_far > 0) {
            if (rows_far == 0) {
                first_far = core::Json{{"first_far_row", member.statistics.value("first_far_row", std::int64_t{0})},
                                       {"first_far_text", found[k].reference() + ": " +
                                                              member.statistics.value("first_far_text", std::string())},
                                       {"usual_range", member.statistics.value("usual_range", std::string())}};
            }
            rows_far += member_far;
        }
        // Only the first member's description is kept: the records are held once, in the merge
        // (or in the lone member's dataset).
        member.dataset = storage::UniversalDataset(member.dataset.metadata(), member.dataset.schema());
        if (!first) {
            first = std::move(member);
        }
        if (progress) {
            progress(core::Json{{"stage", "importing"},
                                {"rows", static_cast<std::int64_t>(lone ? lone->record_count() : records.size())},
                                {"percent", static_cast<std::int64_t>((k + 1) * 100 / n)}});
        }
    }
    const auto total = static_cast<std::int64_t>(lone ? lone->record_count() : records.size());
    if (!lone) {
        deduplicate_records(records, "Conflicting HistData records share timestamp ");
    }

    const std::string provider_id = options.provider_id.empty() ? ADAPTER_ID : options.provider_id;
    const ImportFormat format = format_for(source);
    core::Json references = core::Json::array();
    for (const auto& member : found) {
        references.push_back(member.reference());
    }
    storage::DatasetMetadata metadata = first->dataset.metadata();
    metadata.provider_id = provider_id;
    metadata.source = storage::DatasetSourceInfo(
        provider_id, source.paths, ADAPTER_ID, std::string(core::enum_text(format)), metadata.imported_at,
        storage::MetadataMap{{"source_name", source.display_name}, {"histdata_members", std::move(references)}});
    storage::UniversalDataset dataset = lone ? lone->with_metadata(std::move(metadata))
                                             : first->dataset.with_metadata(std::move(metadata))
                                                   .with_records(std::move(records));
    lone.reset();
    const auto merged = static_cast<std::int64_t>(dataset.record_count());
    const auto [start, end] = dataset.date_range();
    core::Json statistics{{"rows", merged},
                          {"rows_read", rows_read},
                          {"rows_rejected", rows_rejected},
                          {"histdata_member_count", static_cast<std::int64_t>(found.size())},
                          {"exact_boundary_duplicates", total - merged},
                          {"exact_duplicates", member_duplicates + total - merged},
                          {"detected_format", core::enum_text(format)},
                          {"detected_schema", first->dataset.schema().schema_id}};
    if (first_rejected.is_object()) {
        statistics.update(first_rejected);
    }
    if (rows_far > 0) {
        statistics["rows_far_outside"] = rows_far;
        statistics.update(first_far);
    }
    return ImportAdapterResult{
        provider_id,
        member_options.imported_symbol,
        member_options.data_type,
        member_options.timeframe,
        ImportDateTime::from_timestamp(*start),
        ImportDateTime::from_timestamp(*end),
        std::move(dataset),
        {},
        std::move(statistics),
        core::Json{{"histdata", true}},
    };
}

ImportAdapterResult HistDataImportAdapter::import_data(const ImportSource& source, const ImportOptions& options,
                                                       const ImportProgressCallback& progress,
                                                       const core::CancellationToken* cancellation) const {
    const std::vector<HistDataMember> found = members(source);
    if (found.empty()) {
        throw core::ValueError("Unsupported CSV format.");
    }
    const HistDataName name = histdata_common_name(found, options);
    const ImportOptions member_options = histdata_options(options, name);
    if (name.is_tick()) {
        return merge_members<storage::TickRecord>(source, found, options, member_options, progress, cancellation);
    }
    return merge_members<storage::OHLCRecord>(source, found, options, member_options, progress, cancellation);
}

}  // namespace tav::providers::imports
