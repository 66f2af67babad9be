// storage/RepositoryFixture.hpp
//
// Test support: a market-data repository over a fresh application root in a
// temporary folder, with a stand-in for the instruments layer's context
// builder, and small builders of candle datasets and files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/IsoTime.hpp"
#include "core/Json.hpp"
#include "storage/DataRepository.hpp"
#include "storage/TempFolder.hpp"

namespace tav::storage::testing {

namespace fs = std::filesystem;

//! The form the instruments layer would build, reduced to what the repository reads.
inline core::Json fake_context_form(const UniversalDataset& dataset, const std::string& dataset_id) {
    return core::Json{{"version", 2},
                      {"display_symbol", dataset.metadata().symbol_id},
                      {"market_id", std::string(dataset.metadata().market_id.text())},
                      {"exchange_id", std::string(dataset.metadata().exchange_id.text())},
                      {"instrument_type", "currency_pair"},
                      {"quote_currency", "USD"},
                      {"timezone_name", dataset.metadata().timezone_name},
                      {"tick_size", 1e-05},
                      {"price_precision", 5},
                      {"dataset_id", dataset_id},
                      {"capabilities",
                       {{"volume", true},
                        {"volume_available", true},
                        {"volume_semantics", "tick_volume"},
                        {"volume_source_field", "volume"},
                        {"volume_quality", "provider_declared"},
                        {"volume_unit", nullptr},
                        {"volume_note", ""}}}};
}

inline StorageSettings settings_on(const fs::path& root) {
    fs::create_directories(root);
    return StorageSettings(UserDataManager(ApplicationLayout::from_project_root(root), std::nullopt,
                                           [](const std::string&) { return std::optional<std::string>{}; }));
}

//! An instant from "YYYY-MM-DDTHH:MM".
inline RecordTimestamp at(const std::string& text) {
    const auto parsed = core::parse_iso_datetime(text);
    return RecordTimestamp::aware(parsed->utc_us());
}

inline UniversalDataset candle_dataset(std::vector<OHLCRecord> records, const std::string& symbol = "EURUSD",
                                       const std::string& provider = "dukascopy") {
    DatasetMetadata metadata(core::MarketId::FOREX, core::ExchangeId::FOREX_VIRTUAL, symbol, provider, "UTC", "M1",
                             UniversalRecordType::OHLCV);
    return UniversalDataset(std::move(metadata), ohlcv_schema()).with_records(std::move(records));
}

inline HistoricalDataRequest candle_request(const std::string& provider = "dukascopy",
                                            const std::string& symbol = "EURUSD", const std::string& timeframe = "M1",
                                            std::optional<fs::path> destination = std::nullopt) {
    return HistoricalDataRequest(provider, symbol, symbol, core::MarketId::FOREX, core::ExchangeId::FOREX_VIRTUAL,
                                 UniversalRecordType::OHLCV, at("2024-01-01T00:00"), at("2024-01-31T00:00"), timeframe,
                                 std::move(destination));
}

class RepositoryTest : public ::testing::Test {
protected:
    TempFolder temp;
    fs::path root = temp.path() / "app";
    fs::path workspace = root / "workspace";
    DataRepository repository{settings_on(root), fake_context_form};

    [[nodiscard]] fs::path candles() const { return workspace / "Data" / "Candle"; }
    [[nodiscard]] fs::path ticks() const { return workspace / "Data" / "Tick"; }
    [[nodiscard]] fs::path metadata_of(const std::string& stem) const {
        return workspace / "Config" / "metadata" / (stem + ".metadata.json");
    }
    //! The names in `folder`, sorted.
    [[nodiscard]] static std::vector<std::string> names_in(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace tav::storage::testing
