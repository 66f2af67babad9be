// setup/replay_dataset_loading.cpp
#include "setup/replay_dataset_loading.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <fmt/format.h>
#include <vector>

#include "core/CsvReader.hpp"
#include "core/IsoTime.hpp"
#include "storage/ovttick_importer.hpp"

namespace tav::setup {

namespace {

std::optional<int> read_digits(std::string_view text) {
    int value = 0;
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
        return std::nullopt;
    }
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

bool is_tick_csv(std::span<const std::string> column_names) {
    bool time = false;
    bool bid = false;
    bool ask = false;
    for (const std::string& name : column_names) {
        const auto column = storage::tick_csv_column(name);
        time = time || column == storage::TickCsvColumn::TIMESTAMP;
        bid = bid || column == storage::TickCsvColumn::BID;
        ask = ask || column == storage::TickCsvColumn::ASK;
    }
    return time && bid && ask;
}

bool is_tick_csv_path(const std::filesystem::path& path) {
    const core::MappedFile file(path);
    core::CsvReader reader(file.text());
    if (!reader.next()) {
        return false;
    }
    std::vector<std::string> header;
    header.reserve(reader.size());
    for (std::size_t i = 0; i < reader.size(); ++i) {
        header.emplace_back(reader[i]);
    }
    // The five rows after the header only have to be readable as CSV; the
    // decision rests on the header's names.
    for (int row = 0; row < 5 && reader.next(); ++row) {
    }
    return is_tick_csv(header);
}

std::filesystem::path infer_tick_path_for_candle_path(const std::filesystem::path& candle_path,
                                                      const std::filesystem::path& tick_directory) {
    const std::string stem = candle_path.stem().string();
    if (stem.empty()) {
        return {};
    }
    std::vector<std::string_view> parts;
    std::string_view rest = stem;
    while (true) {
        const auto cut = rest.find('_');
        parts.push_back(rest.substr(0, cut));
        if (cut == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(cut + 1);
    }
    if (parts.size() < 4) {
        return {};
    }
    const std::string name = fmt::format("{}_{}_{}_ticks.csv", parts[0], parts[1], parts[2]);
    std::filesystem::path candidate = tick_directory / name;
    std::error_code error;
    return std::filesystem::exists(candidate, error) ? candidate : std::filesystem::path{};
}

std::optional<PickerDate> parse_dataset_date(std::string_view text) {
    text = core::trim_ascii(text);
    if (text.size() < 10 || text[4] != '-' || text[7] != '-' || (text.size() > 10 && text[10] != 'T' && text[10] != ' ')) {
        return std::nullopt;
    }
    const auto year = read_digits(text.substr(0, 4));
    const auto month = read_digits(text.substr(5, 2));
    const auto day = read_digits(text.substr(8, 2));
    if (!year || !month || !day) {
        return std::nullopt;
    }
    const PickerDate date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                          std::chrono::day{static_cast<unsigned>(*day)}};
    if (!date.ok()) {
        return std::nullopt;
    }
    return date;
}

std::string format_picker_date(PickerDate date) {
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()));
}

PickerDate utc_date(core::UtcTime instant) {
    return PickerDate{std::chrono::sys_days{core::split_day(instant.time_since_epoch()).day}};
}

std::optional<DateBounds> authoritative_dataset_date_bounds(const storage::MarketDatasetInfo* dataset,
                                                            const core::CandleSeries* table) {
    if (dataset == nullptr) {
        return std::nullopt;
    }
    if (table != nullptr) {
        const auto start = instant_attribute(*table, AUTHORITATIVE_DATASET_START_ATTRIBUTE);
        const auto end = instant_attribute(*table, AUTHORITATIVE_DATASET_END_ATTRIBUTE);
        if (start && end) {
            const DateBounds bounds{utc_date(*start), utc_date(*end)};
            if (!(std::chrono::sys_days{bounds.first} > std::chrono::sys_days{bounds.last})) {
                return bounds;
            }
        }
    }
    const auto first = parse_dataset_date(dataset->start_date);
    const auto last = parse_dataset_date(dataset->end_date);
    if (!first || !last || std::chrono::sys_days{*last} < std::chrono::sys_days{*first}) {
        return std::nullopt;
    }
    return DateBounds{*first, *last};
}

int tick_context_bar_count(std::string_view timeframe, int default_count) {
    static constexpr std::array<std::string_view, 4> LONG_FRAMES{"D1", "H4", "W1", "MN1"};
    if (std::find(LONG_FRAMES.begin(), LONG_FRAMES.end(), timeframe) != LONG_FRAMES.end()) {
        return std::max(default_count, 120);
    }
    if (timeframe == "H1") {
        return std::max(default_count, 240);
    }
    return default_count;
}

std::string timeframe_control_text(const storage::MarketDatasetInfo& dataset) {
    return dataset.timeframe == "Tick" ? std::string{"M1"} : dataset.timeframe;
}

std::string instant_attribute_text(core::UtcTime instant) {
    return core::format_iso_utc(instant, core::IsoPrecision::MICROSECONDS);
}

std::optional<core::UtcTime> instant_attribute(const core::CandleSeries& table, std::string_view key) {
    const core::SeriesAttributeValue* value = table.attribute(key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    const auto parsed = core::parse_iso_datetime(value->get<std::string>());
    if (!parsed || !parsed->has_time) {
        return std::nullopt;
    }
    return parsed->utc_us();
}

storage::MarketDatasetInfo local_dataset_info(const std::filesystem::path& path, const std::string& symbol, bool tick,
                                              const std::string& timeframe, const DateBounds& range,
                                              const std::optional<core::Json>& instrument_context) {
    storage::MarketDatasetInfo dataset;
    dataset.symbol = symbol;
    dataset.dataset_type = tick ? "tick" : "candle";
    dataset.timeframe = tick ? "Tick" : timeframe;
    dataset.start_date = format_picker_date(range.first);
    dataset.end_date = format_picker_date(range.last);
    dataset.provider = "Local File";
    dataset.path = path.string();
    std::error_code size_error;
    const std::uintmax_t bytes = std::filesystem::file_size(path, size_error);
    dataset.storage_bytes = size_error ? 0 : static_cast<std::int64_t>(bytes);
    // A local file is always replayed under the legacy forex context.
    dataset.market_id = "forex";
    dataset.instrument_type = "forex";
    if (instrument_context && instrument_context->is_object()) {
        dataset.replay_instrument_context = *instrument_context;
        if (const auto zone = instrument_context->find("timezone_name");
            zone != instrument_context->end() && zone->is_string()) {
            dataset.timezone_name = zone->get<std::string>();
        }
    }
    dataset.component_paths = {dataset.path};
    return dataset;
}

}  // namespace tav::setup
