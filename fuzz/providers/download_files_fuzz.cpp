// What a Dukascopy download reads that a server or the user handed it, in
// three parts split at the first two form feeds:
//   1. an hour's records from the datafeed, decoded, staged and published as a
//      download publishes them: the tick file, the tick CSV and the candle
//      file, whose lines are read back;
//   2. a kept copy of an hour file of an earlier download: its name on the
//      first line, its bytes after it, found and read back as the next
//      download does before it asks the server again;
//   3. a local CSV file read whole, as the data source manager reads one.
// Every input ends in a value or in one of the readers' errors.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/Cancellation.hpp"
#include "core/Errors.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "providers/data_source_manager/DataSourceManager.hpp"
#include "providers/dukascopy_downloader/HourFileFormat.hpp"
#include "providers/dukascopy_downloader/KeptHourFiles.hpp"
#include "providers/dukascopy_downloader/StreamingTickStore.hpp"
#include "providers/dukascopy_downloader/TickFinalization.hpp"

namespace {

using namespace tav;
using namespace tav::providers::dukascopy;

// 2024-01-15 10:00 UTC.
const core::UtcTime HOUR{std::chrono::hours(473'458)};

std::string record(std::uint32_t offset_ms, std::uint32_t ask, std::uint32_t bid) {
    const unsigned char bytes[20] = {
        static_cast<unsigned char>(offset_ms >> 24), static_cast<unsigned char>(offset_ms >> 16),
        static_cast<unsigned char>(offset_ms >> 8),  static_cast<unsigned char>(offset_ms),
        static_cast<unsigned char>(ask >> 24),       static_cast<unsigned char>(ask >> 16),
        static_cast<unsigned char>(ask >> 8),        static_cast<unsigned char>(ask),
        static_cast<unsigned char>(bid >> 24),       static_cast<unsigned char>(bid >> 16),
        static_cast<unsigned char>(bid >> 8),        static_cast<unsigned char>(bid),
        0x3F, 0x80, 0, 0, 0x3F, 0xC0, 0, 0};
    return {reinterpret_cast<const char*>(bytes), sizeof bytes};
}

void write_seeds(const std::filesystem::path& folder) {
    const std::string records = record(1'000, 108'460, 108'450) + record(61'000, 108'470, 108'455) +
                                record(3'599'999, 108'480, 108'470);
    fuzz::write_seed(folder / "download.bin", records + "\f2024-01-15_10h_ticks.bi5\n" + records +
                                                  "\ftime,bid,ask\n2024-01-15 10:00:01,1.1,1.2\n2024-01-15 10:00:02,1.1\n");
    fuzz::write_seed(folder / "records_only.bin", records);
    fuzz::write_seed(folder / "csv_only.bin", "\f\fa,b\n1,2,3\n\"x\ny\",4\n");
}

std::string_view part(std::string_view input, std::size_t& start) {
    if (start > input.size()) return {};
    const std::size_t end = std::min(input.find('\f', start), input.size());
    const std::string_view text = input.substr(start, end - start);
    start = end + 1;
    return text;
}

void publish_hour(std::string_view payload) {
    const ParsedHour parsed = parse_ticks("EURUSD", HOUR, payload);
    const std::filesystem::path root = fuzz::scratch_folder() / "library";
    std::filesystem::remove_all(root);
    FinalizationRequest request;
    request.symbol = "EURUSD";
    request.input_symbol = "EUR/USD";
    request.timeframe = "M1";
    request.start = core::to_utc_time_ns(HOUR);
    request.end = core::to_utc_time_ns(HOUR + std::chrono::hours(1)) - std::chrono::nanoseconds(1);
    request.coverage_segments = {{request.start, request.end}};
    request.tick_folder = root / "Tick";
    request.candle_folder = root / "Candle";
    request.generate_tick_csv = true;
    StreamingTickStore store;
    store.append(parsed.table);
    const core::NeverCancelled never;
    (void)finalize_staged_ticks(store, request, never);
}

void read_kept_copy(std::string_view copy) {
    const std::filesystem::path folder = fuzz::scratch_folder() / "kept";
    std::filesystem::remove_all(folder);
    const std::size_t line = std::min(copy.find('\n'), copy.size());
    const std::string name(copy.substr(0, line));
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == ".." ||
        name.find('\0') != std::string::npos) {
        return;
    }
    std::filesystem::create_directories(folder / "EURUSD");
    fuzz::write_seed(folder / "EURUSD" / name, copy.substr(std::min(line + 1, copy.size())));
    const KeptHourFiles kept(folder);
    for (const core::UtcTime hour : kept.kept_hours("EURUSD")) {
        if (const std::optional<std::string> body = kept.read("EURUSD", hour)) {
            fuzz::allow_errors<UndecodableBodyError>([&] {
                DecodeLimits limits;
                limits.decoder_memory_bytes = 64ULL * 1024 * 1024;
                limits.max_payload_bytes = 4U * 1024 * 1024;
                (void)decompress_hour_body(*body, limits);
            });
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::write_seeds_when_asked(write_seeds);
    // The download's tick staging goes to the scratch folder, removed at exit.
    ::setenv("TMPDIR", fuzz::scratch_folder().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::as_text(data, size);
    std::size_t start = 0;
    const std::string_view records = part(input, start);
    const std::string_view copy = part(input, start);
    const std::string_view csv = start <= input.size() ? input.substr(start) : std::string_view();
    fuzz::allow_errors<core::Error>([&] { publish_hour(records); });
    read_kept_copy(copy);
    const std::filesystem::path csv_path = fuzz::scratch_folder() / "local.csv";
    fuzz::write_seed(csv_path, csv);
    fuzz::allow_errors<core::Error>([&] { (void)providers::dukascopy::LocalCSVSource().load(csv_path); });
    return 0;
}
