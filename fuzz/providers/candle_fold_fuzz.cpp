// The candle files a download folds into its symbol's main one: the main file
// named after the tick file's range, the file of a retried hour and the file
// of a later day, and the metadata of the first two, as the library keeps
// them (any of them damaged, or written by hand). The input holds the three
// files and the two metadata files, split at form feeds, written oldest
// first. A file is folded (and gone with its metadata) or stays byte for
// byte; the main file holds one header and as many rows as the fold says, in
// time order; a second fold finds nothing left to do.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/Json.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "providers/data_source_manager/CandleFileFold.hpp"

namespace {

using namespace tav;
using namespace tav::providers::dukascopy;
namespace fs = std::filesystem;

constexpr std::string_view HEADER = "time,open,high,low,close,volume";
constexpr const char* FILES[] = {"EURUSD_2024-01-02_2024-01-02_M1.csv",
                                 "EURUSD_2024-01-02_2024-01-02_100000-105959_M1.csv",
                                 "EURUSD_2024-01-03_2024-01-03_M1.csv"};

void write_seeds(const fs::path& folder) {
    const std::string header = std::string(HEADER) + "\n";
    fuzz::write_seed(folder / "retried_hour.txt",
                     header + "2024-01-02 09:59:00,1.1,1.2,1.0,1.15,3.0\n2024-01-02 11:00:00,9,9,9,9,1\n\f" + header +
                         "2024-01-02T10:00:00,1.2,1.3,1.1,1.25,\n2024-01-02 11:00:00,1.3,1.4,1.2,1.35,2.0\n\f" +
                         header + "2024-01-03 00:00:00+00:00,1.3,1.4,1.2,1.35,2.0\r\n\f" +
                         R"({"provider": "dukascopy", "start_date": "2024-01-02", "end_date": "2024-01-02",)"
                         R"( "record_count": 2, "path": "/old/EURUSD_2024-01-02_2024-01-02_M1.csv"})"
                         "\f{\"provider\": \"dukascopy\"}");
    fuzz::write_seed(folder / "foreign_forms.txt",
                     header + "2024-01-02 10:00:00,1.1,1.2,1.0,1.15,3\n\fDate,Open,High,Low,Close\n2024-01-02,1,1,1,1\n\f" +
                         header + "yesterday,1,1,1,1,1\n\f\f{\"provider\": \"histdata\"}");
    fuzz::write_seed(folder / "main_without_rows.txt", header + "\f" + header + "2024-01-02 10:00:00,1,1,1,1,1\n\f\f[]\f");
}

struct Folder {
    fs::path candles = fuzz::scratch_folder() / "Candle";
    fs::path metadata = fuzz::scratch_folder() / "Config" / "metadata";

    [[nodiscard]] fs::path metadata_of(const fs::path& file) const {
        return metadata / (file.stem().string() + ".metadata.json");
    }
    [[nodiscard]] std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const char* file : FILES) out.push_back(fuzz::read_text(candles / file));
        return out;
    }
    [[nodiscard]] CandleFoldResult fold() const {
        return fold_candle_files({candles, metadata, "EURUSD", "M1",
                                  fs::path("/any/Tick/EURUSD_2024-01-02_2024-01-02_ticks.vaza")});
    }
};

//! Whether `text` is the header line and then `rows` rows whose times ascend.
bool rows_in_time_order(std::string_view text, std::size_t rows) {
    if (!text.starts_with(std::string(HEADER) + "\n")) return false;
    text.remove_prefix(HEADER.size() + 1);
    std::size_t count = 0;
    std::optional<core::UtcTime> last;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return false;
        const auto time = core::parse_iso_datetime(text.substr(0, std::min(text.find(','), end)));
        if (!time || (last && time->utc_us() <= *last)) return false;
        last = time->utc_us();
        ++count;
        text.remove_prefix(end + 1);
    }
    return count == rows;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::write_seeds_when_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::split_parts(fuzz::as_text(data, size), 5);
    const Folder folder;
    fs::remove_all(fuzz::scratch_folder() / "Candle");
    fs::remove_all(fuzz::scratch_folder() / "Config");
    fs::create_directories(folder.candles);
    fs::create_directories(folder.metadata);
    const auto now = fs::file_time_type::clock::now();
    for (std::size_t i = 0; i < 3; ++i) {
        fuzz::write_seed(folder.candles / FILES[i], parts[i]);
        fs::last_write_time(folder.candles / FILES[i], now - std::chrono::seconds(30 - 10 * static_cast<int>(i)));
    }
    for (std::size_t i = 0; i < 2; ++i) {
        if (!parts[3 + i].empty()) fuzz::write_seed(folder.metadata_of(FILES[i]), parts[3 + i]);
    }

    const CandleFoldResult result = folder.fold();
    // The main file is the one named after the ticks, unless its metadata names another provider.
    std::string main;
    for (std::size_t i = 0; i < 3; ++i) {
        const fs::path file = folder.candles / FILES[i];
        if (result.path == file) {
            main = fuzz::read_text(file);
            fuzz::require(result.folded.empty() ? main == parts[i] : rows_in_time_order(main, result.rows),
                          "the main file is as it was, or holds the folded rows in time order");
            continue;
        }
        const bool folded = std::find(result.folded.begin(), result.folded.end(), file) != result.folded.end();
        fuzz::require(folded ? !fs::exists(file) && !fs::exists(folder.metadata_of(FILES[i]))
                             : fuzz::read_text(file) == parts[i],
                      "a file is folded and gone, or stays byte for byte");
    }
    fuzz::require(result.folded.empty() || !main.empty(), "a fold has a main file");
    if (!result.folded.empty()) {
        fuzz::allow_errors<core::Error>([&] {
            fuzz::require(core::read_json_file(folder.metadata_of(*result.path)).is_object(),
                          "the main file's metadata is an object");
        });
    }
    const std::vector<std::string> folded_texts = folder.texts();
    fuzz::require(folder.fold().folded.empty() && folder.texts() == folded_texts,
                  "a second fold finds nothing left to do");
    return 0;
}
