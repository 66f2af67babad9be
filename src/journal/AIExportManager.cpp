// journal/AIExportManager.cpp
#include "journal/AIExportManager.hpp"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <system_error>

#include "core/IsoTime.hpp"
#include "journal/JournalErrors.hpp"
#include "journal/JournalManager.hpp"
#include "journal/UniversalReportExport.hpp"
#include "journal/journal_context.hpp"
#include "trading/cost_money.hpp"

namespace tav::journal {

namespace {

#ifdef _WIN32
constexpr std::string_view LINE_END = "\r\n";
#else
constexpr std::string_view LINE_END = "\n";
#endif

std::string trimmed_lower(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    std::string out(text.substr(begin, end - begin));
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The correctly rounded decimal of `value` at `digits` places, ties to even.
double rounded(double value, int digits) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    if (error != std::errc()) return value;
    double out = value;
    std::from_chars(buffer, end, out);
    return out;
}

core::Json optional_number(const std::optional<double>& value) {
    return value ? core::Json(*value) : core::Json(nullptr);
}

// Money of the journal, to the cent the account booked (a journal written
// before money was kept to the cent may hold binary noise).
std::optional<double> cents(const std::optional<double>& value) {
    return value ? std::optional<double>(trading::account_money_value(*value)) : std::nullopt;
}

core::Json mean_or_null(const std::vector<double>& values) {
    if (values.empty()) return nullptr;
    double sum = 0.0;
    for (const double v : values) sum += v;
    return rounded(sum / static_cast<double>(values.size()), 4);
}

core::Json sorted_distinct(const std::vector<OVJJournalEntry>& entries, std::string OVJJournalEntry::*field) {
    std::set<std::string> values;
    for (const OVJJournalEntry& entry : entries) {
        if (!(entry.*field).empty()) values.insert(entry.*field);
    }
    core::Json out = core::Json::array();
    for (const std::string& value : values) out.push_back(value);
    return out;
}

std::string lines(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const std::string_view part : parts) {
        out += part;
        out += LINE_END;
    }
    return out;
}

std::string number_text(const core::Json& value) {
    return core::dump_json(value);
}

std::string random_suffix() {
    std::random_device device;
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%08x%08x", device(), device());
    return buffer;
}

// The staging folder goes whatever happens.
class StagingFolder {
public:
    explicit StagingFolder(std::filesystem::path path) : path_(std::move(path)) {
        std::filesystem::create_directory(path_);
    }
    ~StagingFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

std::function<void(const std::filesystem::path&)>& archive_probe() {
    static std::function<void(const std::filesystem::path&)> probe;
    return probe;
}

// Folder by folder, without regard to case.
bool archive_order(const std::string& a, const std::string& b) {
    const auto split = [](const std::string& path) {
        std::vector<std::string> parts;
        std::string part;
        for (const char c : path) {
            if (c == '/') {
                parts.push_back(part);
                part.clear();
            } else {
                part += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
        }
        parts.push_back(part);
        return parts;
    };
    const std::vector<std::string> pa = split(a);
    const std::vector<std::string> pb = split(b);
    if (pa != pb) return pa < pb;
    return a < b;
}

[[noreturn]] void throw_zip_error(zip_t* archive, const std::string& what) {
    const std::string message = what + ": " + zip_error_strerror(zip_get_error(archive));
    zip_discard(archive);
    throw JournalRuntimeError(message);
}

// libzip stages the archive in a temporary file beside the target and renames
// it over the target in zip_close; zip_discard leaves the target untouched.
void write_archive(const std::filesystem::path& target, const std::filesystem::path& staging) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::recursive_directory_iterator(staging)) {
        if (item.is_regular_file()) names.push_back(item.path().lexically_relative(staging).generic_string());
    }
    std::sort(names.begin(), names.end(), archive_order);

    int code = 0;
    zip_t* archive = zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const std::string message = std::string("Cannot create archive: ") + zip_error_strerror(&error);
        zip_error_fini(&error);
        throw JournalRuntimeError(message);
    }
    for (const std::string& name : names) {
        const std::string source_path = (staging / name).string();
        zip_source_t* source = zip_source_file(archive, source_path.c_str(), 0, 0);
        if (source == nullptr) throw_zip_error(archive, "Cannot read " + name);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            throw_zip_error(archive, "Cannot add " + name);
        }
        if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0) {
            throw_zip_error(archive, "Cannot compress " + name);
        }
    }
    if (archive_probe()) archive_probe()(target);
    if (zip_close(archive) != 0) throw_zip_error(archive, "Cannot write archive");
}

}  // namespace

namespace detail {
void set_ai_archive_probe(std::function<void(const std::filesystem::path&)> probe) {
    archive_probe() = std::move(probe);
}
}  // namespace detail

const AIQualityPreset& ai_quality_preset(std::string_view name) noexcept {
    const std::string key = [&] {
        try {
            return trimmed_lower(name);
        } catch (...) {
            return std::string();
        }
    }();
    for (const AIQualityPreset& preset : AI_QUALITY_PRESETS) {
        if (preset.name == key) return preset;
    }
    return AI_QUALITY_PRESETS[1];
}

bool AIExportOptions::includes_role(std::string_view key) const {
    const auto it = include_screenshots.find(std::string(key));
    return it != include_screenshots.end() && it->second;
}

std::string ai_trade_folder_name(std::int64_t entry_number) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "Trade_%04lld", static_cast<long long>(entry_number));
    return buffer;
}

std::string ai_archive_name(core::UtcTime export_time) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(export_time);
    const auto day = std::chrono::floor<std::chrono::days>(seconds);
    const std::chrono::year_month_day ymd{day};
    const std::chrono::hh_mm_ss<std::chrono::seconds> clock{seconds - day};
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02u%02u_%02d%02d%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return sanitize_filename(std::string(AI_PACKAGE_NAME) + "_" + stamp + ".zip", AI_PACKAGE_NAME);
}

std::vector<OVJJournalEntry> select_ai_export_entries(std::vector<OVJJournalEntry> entries, int trade_limit) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const OVJJournalEntry& a, const OVJJournalEntry& b) { return a.entry_number > b.entry_number; });
    if (trade_limit > 0 && entries.size() > static_cast<std::size_t>(trade_limit)) {
        entries.resize(static_cast<std::size_t>(trade_limit));
    }
    std::reverse(entries.begin(), entries.end());
    return entries;
}

double ai_compression_ratio(std::uint64_t original_bytes, std::uint64_t package_bytes) noexcept {
    if (original_bytes == 0) return 0.0;
    const double ratio =
        (1.0 - static_cast<double>(package_bytes) / static_cast<double>(original_bytes)) * 100.0;
    return rounded(ratio, 2);
}

std::string ai_json_text(const core::Json& document) {
    core::JsonStyle style = core::JsonStyle::indented(2);
    style.ensure_ascii = true;
    style.line_end = std::string(LINE_END);
    return core::dump_json(document, style);
}

core::Json ai_summary(const std::vector<OVJJournalEntry>& entries, std::string_view journal_file,
                      std::string_view export_date) {
    std::string start;
    std::string end;
    std::vector<double> rr;
    std::vector<double> profits;
    std::vector<double> losses;
    std::int64_t winning = 0;
    std::int64_t losing = 0;
    std::int64_t partial = 0;
    for (const OVJJournalEntry& entry : entries) {
        const std::optional<double> result = cents(entry.result_money);
        if (!entry.entry_date.empty()) {
            if (start.empty() || entry.entry_date < start) start = entry.entry_date;
            if (end.empty() || entry.entry_date > end) end = entry.entry_date;
        }
        if (result && *result > 0) {
            ++winning;
            profits.push_back(*result);
        }
        if (result && *result < 0) {
            ++losing;
            losses.push_back(*result);
        }
        if (const std::optional<double> realized = cents(entry.partial_realized); realized && *realized != 0) ++partial;
        if (entry.result_r) rr.push_back(*entry.result_r);
    }
    core::Json summary = core::Json::object();
    summary["Total trades"] = static_cast<std::int64_t>(entries.size());
    summary["Date range"] = core::Json{{"Start", start}, {"End", end}};
    summary["Symbols traded"] = sorted_distinct(entries, &OVJJournalEntry::symbol);
    summary["Strategies used"] = sorted_distinct(entries, &OVJJournalEntry::strategy);
    summary["Winning trades"] = winning;
    summary["Losing trades"] = losing;
    summary["Partial trades"] = partial;
    summary["Average RR"] = mean_or_null(rr);
    summary["Average Profit"] = mean_or_null(profits);
    summary["Average Loss"] = mean_or_null(losses);
    summary["Package Version"] = AI_EXPORT_VERSION;
    summary["Export Version"] = AI_EXPORT_VERSION;
    summary["Journal Name"] = journal_file;
    summary["Export Date"] = export_date;
    return summary;
}

core::Json ai_journal_record(const OVJJournalEntry& entry,
                             const std::vector<std::pair<std::string, std::string>>& references,
                             const AIExportOptions& options) {
    core::Json record = core::Json::object();
    record["Journal Entry"] = entry.entry_number;
    record["Order Number"] = entry.order_number.empty() ? std::string("Unassigned") : entry.order_number;
    record["Date"] = entry.entry_date;
    record["Time"] = entry.entry_time;
    record["Symbol"] = entry.symbol;
    record["Direction"] = entry.direction;
    record["Entry"] = optional_number(entry.entry_price);
    record["SL"] = optional_number(entry.stop_loss);
    record["TP"] = optional_number(entry.take_profit);
    record["Result"] = optional_number(cents(entry.result_money));
    record["Result RR"] = optional_number(entry.result_r);
    core::Json files = core::Json::object();
    for (const auto& [key, path] : references) files[key] = path;
    record["Screenshot file references"] = std::move(files);
    if (options.include_strategy) record["Strategy"] = entry.strategy;
    if (options.include_mistake) record["Mistake"] = entry.mistake;
    if (options.include_remarks) record["Remarks"] = entry.remarks;
    if (options.include_trade_statistics) {
        record["Trade Statistics"] = core::Json{{"Partial Realized", optional_number(cents(entry.partial_realized))}};
    }
    return record;
}

std::string ai_readme_text() {
    return lines({
        "# Tavrello AI Export",
        "",
        "1. Upload this package (or extracted folder if required by your AI platform).",
        "2. Tell the AI: \"Please read AI_INSTRUCTIONS.md first, then analyse everything inside this package.\"",
    });
}

std::string ai_export_size_text(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    static constexpr std::array<const char*, 3> UNITS{"KB", "MB", "GB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    value /= 1024.0;
    while (value >= 1024.0 && unit + 1 < UNITS.size()) {
        value /= 1024.0;
        ++unit;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f %s", value, UNITS[unit]);
    return buffer;
}

std::string ai_export_complete_text(const AIExportResult& result) {
    char ratio[64];
    std::snprintf(ratio, sizeof ratio, "%.2f %%", result.compression_ratio);
    return "AI Export Complete\n\nTrades Exported\n" + std::to_string(result.trades_exported) +
           "\n\nOriginal Screenshot Size\n" + ai_export_size_text(result.original_screenshot_bytes) +
           "\n\nOptimized Package Size\n" + ai_export_size_text(result.optimized_package_bytes) +
           "\n\nCompression Ratio\n" + ratio + "\n\nReady for AI Analysis";
}

std::string ai_instructions_text(const core::Json& summary) {
    const auto side = [](const core::Json& value) {
        const std::string text = value.is_string() ? value.get<std::string>() : std::string();
        return text.empty() ? std::string("Not available") : text;
    };
    const core::Json& range = summary.at("Date range");
    const core::Json& rr = summary.at("Average RR");
    std::string out;
    const auto line = [&](std::string_view text) {
        out += text;
        out += LINE_END;
    };
    line("# AI Mentor Trade Analysis Instructions");
    line("");
    line("Package Version: " + std::string(AI_EXPORT_VERSION));
    line("");
    line("## Package Context");
    line("");
    line("- Completed journal entries: " + number_text(summary.at("Total trades")));
    line("- Date range: " + side(range.at("Start")) + " to " + side(range.at("End")));
    line("- Average RR: " + (rr.is_null() ? std::string("Not available") : number_text(rr)));
    line("- Winning trades: " + number_text(summary.at("Winning trades")));
    line("- Losing trades: " + number_text(summary.at("Losing trades")));
    line("- Partial trades: " + number_text(summary.at("Partial trades")));
    line("");
    const auto bullets = [&](const core::Json& values) {
        if (values.empty()) {
            line("- None recorded");
            return;
        }
        for (const core::Json& value : values) line("- " + value.get<std::string>());
    };
    line("### Detected Strategies");
    line("");
    bullets(summary.at("Strategies used"));
    line("");
    line("Analyse each detected strategy independently before producing the overall report.");
    line("");
    line("### Detected Symbols");
    line("");
    bullets(summary.at("Symbols traded"));
    line("");
    line("Read summary.json first, then journal.json, then every available screenshot referenced by each "
         "trade.");
    line("");
    line("## Evidence Rules");
    line("");
    line("- The numbers in journal.json are the source of truth. Use only the exported fields (Symbol, "
         "Direction, Entry, SL, TP, Result, Result RR, Date, Time and Trade Statistics, where present) for "
         "numbers.");
    line("- Screenshots (HTF, MTF/MID, Entry and Result) are visual context for structure, timing and "
         "management review; they never override the numbers.");
    line("- Never infer missing numbers from screenshots: mark them unavailable. When a screenshot, a note and "
         "the data conflict, the numbers stand; name the discrepancy and lower your confidence.");
    line("- Strategy, Mistake and Remarks are the trader's own reports: attribute them to the trader unless "
         "exported facts or images support them.");
    line("- A missing screenshot limits only the visual analysis it concerns; it is no reason to invent "
         "evidence or to drop the structured analysis.");
    line("");
    line("## Analysis Standards");
    line("");
    line("- Do not invent rankings, statistics, averages, win rates, R-multiples, metrics or conclusions when "
         "the trade count or the evidence is insufficient; state the limitation instead.");
    line("- Judge strategy quality apart from execution quality: a loss is not by itself a bad strategy and a "
         "win is not by itself good execution. Assess setup validity, context and adherence apart from entry "
         "timing, stop-loss and take-profit placement, management and plan deviations.");
    line("- Tell one-trade observations, repeated behaviour, plausible patterns and statistically meaningful "
         "conclusions apart, and use cautious language for small samples.");
    line("- Ground strengths, mistakes, risk observations and priorities in the evidence of this package; "
         "give no generic advice.");
    line("");
    line("## Requested Report");
    line("");
    line("1. Executive Summary with evidence limits");
    line("2. Strategy Quality Analysis");
    line("3. Execution Quality Analysis");
    line("4. Risk and Trade-Management Review");
    line("5. User-Reported Notes and Mistakes, clearly attributed");
    line("6. Supported observations and recurring patterns, with confidence/sample limits");
    line("7. Evidence-grounded strengths and improvement priorities");
    line("8. Best Executed Trades \xE2\x80\x94 up to 10, only when evidence supports a meaningful comparison");
    line("9. Worst Executed Trades \xE2\x80\x94 up to 10, only when evidence supports a meaningful comparison");
    line("10. Actionable training recommendations tied to the available evidence");
    line("");
    line("Do not force a ranking. When the evidence does not support a meaningful comparison, discuss the "
         "trades without ranking them.");
    return out;
}

AIExportManager::AIExportManager(std::filesystem::path journal_path, ImageCodec& codec,
                                 std::string application_version)
    : journal_path_(std::move(journal_path)), codec_(codec), application_version_(std::move(application_version)) {}

std::int64_t AIExportManager::completed_trade_count() const {
    const JournalManager store(journal_path_, false);
    return static_cast<std::int64_t>(store.ovj_entries_read_only(false).size());
}

AIExportResult AIExportManager::export_package(const std::filesystem::path& export_folder,
                                               const std::optional<AIExportOptions>& given,
                                               const AIExportProgress& progress) const {
    const AIExportOptions options = given.value_or(AIExportOptions{});
    const auto send = [&](std::size_t step) {
        if (progress) progress(std::string(AI_EXPORT_PROGRESS[step]));
    };
    std::filesystem::create_directories(export_folder);

    send(0);
    const JournalManager store(journal_path_, false);
    send(1);
    const std::vector<OVJJournalEntry> selected =
        select_ai_export_entries(store.ovj_entries_read_only(false), options.trade_limit);

    const core::UtcTime now = clock_ ? clock_() : std::chrono::time_point_cast<core::Microseconds>(
                                                      std::chrono::system_clock::now());
    const core::UtcTime export_time = std::chrono::floor<std::chrono::seconds>(now);
    const std::string archive_name = ai_archive_name(export_time);
    const std::string export_date = core::format_iso_utc(export_time);
    const std::string stamp = archive_name.substr(AI_PACKAGE_NAME.size() + 1, 15);

    const StagingFolder staging(export_folder / ("." + std::string(AI_PACKAGE_NAME) + "_" + stamp + "_" + random_suffix()));
    const std::filesystem::path package = staging.path() / AI_PACKAGE_NAME;
    std::filesystem::create_directory(package);

    send(2);
    const AIQualityPreset& preset = ai_quality_preset(options.image_quality);
    const std::filesystem::path journal_folder = journal_path_.parent_path();
    std::uint64_t original_bytes = 0;
    std::int64_t screenshot_total = 0;
    core::Json records = core::Json::array();
    for (const OVJJournalEntry& entry : selected) {
        const std::string folder_name = ai_trade_folder_name(entry.entry_number);
        const std::filesystem::path trade_folder = package / folder_name;
        std::vector<std::pair<std::string, std::string>> references;
        for (const AIScreenshotRole& role : SCREENSHOT_EXPORT_NAMES) {
            if (!options.includes_role(role.key)) continue;
            const std::optional<std::filesystem::path> source =
                resolve_journal_screenshot(journal_folder, entry.*role.field);
            if (!source) continue;
            std::error_code error;
            const std::uintmax_t size = std::filesystem::file_size(*source, error);
            if (error) continue;
            original_bytes += size;
            std::filesystem::create_directories(trade_folder);
            if (codec_.convert_to_jpeg(*source, trade_folder / role.file_name, preset.longest_edge,
                                       preset.jpeg_quality)) {
                references.emplace_back(role.key, folder_name + "/" + std::string(role.file_name));
            } else {
                std::filesystem::remove(trade_folder / role.file_name, error);
            }
        }
        screenshot_total += static_cast<std::int64_t>(references.size());
        records.push_back(ai_journal_record(entry, references, options));
    }

    send(3);
    const std::string journal_file = journal_path_.filename().string();
    const core::Json summary = ai_summary(selected, journal_file, export_date);
    core::Json manifest = core::Json::object();
    manifest["package_version"] = AI_EXPORT_VERSION;
    manifest["orvanta_version"] = application_version_;
    manifest["journal_name"] = journal_path_.stem().string();
    manifest["journal_file"] = journal_file;
    manifest["export_date"] = export_date;
    manifest["completed_trades"] = static_cast<std::int64_t>(selected.size());
    manifest["total_screenshots"] = screenshot_total;
    manifest["image_quality"] = preset.display_name;
    manifest["export_type"] = AI_EXPORT_TYPE;

    send(4);
    atomic_write_text(package / "manifest.json", ai_json_text(manifest), true);
    atomic_write_text(package / "summary.json", ai_json_text(summary), true);
    atomic_write_text(package / "journal.json", ai_json_text(records), true);
    atomic_write_text(package / "README.md", ai_readme_text(), true);
    atomic_write_text(package / "AI_INSTRUCTIONS.md", ai_instructions_text(summary), true);

    send(5);
    const std::filesystem::path archive = export_folder / archive_name;
    write_archive(archive, staging.path());

    std::error_code error;
    const std::uintmax_t archive_size = std::filesystem::file_size(archive, error);
    AIExportResult result;
    result.zip_path = archive;
    result.trades_exported = static_cast<std::int64_t>(selected.size());
    result.original_screenshot_bytes = original_bytes;
    result.optimized_package_bytes = error ? 0 : archive_size;
    result.compression_ratio = ai_compression_ratio(original_bytes, result.optimized_package_bytes);
    send(6);
    return result;
}

ImageSize fit_within_edge(ImageSize size, int longest_edge) noexcept {
    const int longer = std::max(size.width, size.height);
    if (longest_edge <= 0 || longer <= longest_edge) return size;
    const auto scaled = [&](int side) {
        const long long value = static_cast<long long>(side) * longest_edge / longer;
        return static_cast<int>(std::max<long long>(1, value));
    };
    if (size.width >= size.height) return {longest_edge, scaled(size.height)};
    return {scaled(size.width), longest_edge};
}

}  // namespace tav::journal
