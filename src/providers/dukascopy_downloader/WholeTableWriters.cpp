// providers/dukascopy_downloader/WholeTableWriters.cpp
//
// Writing a whole tick or candle table that is already in memory, outside the
// download flow. The files are named from the symbol and the range's dates
// and replace an earlier file of the same name atomically; the tick file goes
// through the one container publication, so it is validated and replaced
// under the coordinator's exclusive commit like every other tick file.
#include <algorithm>

#include "core/AsciiText.hpp"
#include "core/AtomicFile.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "providers/dukascopy_downloader/DukascopyDownloader.hpp"
#include "providers/dukascopy_downloader/HourFileFormat.hpp"
#include "providers/dukascopy_downloader/TickFinalization.hpp"
#include "storage/market_data_library.hpp"

namespace tav::providers::dukascopy {

namespace {

//! Rows of tick CSV text held at once.
constexpr std::size_t CSV_ROWS_PER_WRITE = 65536;

std::string whole_table_writers_date_text(core::UtcTimeNs t) { return iso_text_ns(t, false).substr(0, 10); }

std::string range_stem(const std::string& symbol, core::UtcTimeNs start, core::UtcTimeNs end) {
    return symbol + "_" + whole_table_writers_date_text(start) + "_" + whole_table_writers_date_text(end);
}

void require_timeframe(const std::string& timeframe) {
    if (!is_supported_timeframe(timeframe)) {
        throw core::ValueError("Unsupported Dukascopy timeframe: " + timeframe);
    }
}

}  // namespace

std::filesystem::path DukascopyDownloader::save_ticks(const HourTickTable& tick_df, const std::string& symbol,
                                                      core::UtcTimeNs start, core::UtcTimeNs end, bool zoned) {
    const auto path = settings_.tick_folder / (range_stem(normalize_symbol(symbol), start, end) + "_ticks.csv");
    std::filesystem::create_directories(settings_.tick_folder);
    core::publish_atomically(path, [&](core::FileWriter& writer) {
        std::string text;
        std::size_t first = 0;
        do {
            text.clear();
            const std::size_t last = std::min(tick_df.size(), first + CSV_ROWS_PER_WRITE);
            append_tick_csv(text, tick_df, first == 0, zoned, first, last);
            writer.write(text);
            first = last;
        } while (first < tick_df.size());
    });
    return path;
}

std::filesystem::path DukascopyDownloader::save_candles(const core::CandleSeries& candle_df, const std::string& symbol,
                                                        const std::string& timeframe, core::UtcTimeNs start,
                                                        core::UtcTimeNs end, bool zoned) {
    require_timeframe(timeframe);
    const auto path =
        settings_.candle_folder / (range_stem(normalize_symbol(symbol), start, end) + "_" + timeframe + ".csv");
    std::filesystem::create_directories(settings_.candle_folder);
    std::string text;
    append_candle_csv(text, candle_df, true, zoned);
    core::publish_text_atomically(path, text);
    return path;
}

std::filesystem::path DukascopyDownloader::save_binary_ticks(const HourTickTable& tick_df, const std::string& symbol,
                                                             const std::string& input_symbol,
                                                             const std::string& timeframe, core::UtcTimeNs start,
                                                             core::UtcTimeNs end, bool zoned) {
    require_timeframe(timeframe);
    FinalizationRequest request;
    request.symbol = normalize_symbol(symbol);
    request.input_symbol = core::ascii_upper(core::trim_ascii(input_symbol));
    request.timeframe = timeframe;
    request.zoned = zoned;
    {
        std::lock_guard lock(instruments_mutex_);
        request.instrument_metadata = instruments_.instrument_specification(request.symbol).vaza_metadata();
    }
    request.price_precision = price_precision(request.symbol);
    // Another provider's file of the same range (an import) keeps its name: this one goes beside it.
    const auto path = storage::provider_tick_path(
        settings_.tick_folder / (range_stem(request.symbol, start, end) + "_ticks.vaza"), "Dukascopy");
    storage::VAZAPublishOptions options;
    options.expected_symbol = request.symbol;
    options.expected_provider = "Dukascopy";
    options.coordinator = settings_.coordinator;
    (void)storage::publish_vaza(path,
                                tick_file_metadata(request, start, end, static_cast<long long>(tick_df.size())),
                                [&](storage::OVTBinaryWriter& writer) { writer.write_dataframe(tick_df.frame); },
                                options);
    return path;
}

}  // namespace tav::providers::dukascopy
