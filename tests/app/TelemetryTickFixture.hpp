// Two days of EURUSD ticks, one every five seconds, as a VAZA container in a
// workspace's tick folder, and the setup form started on them: the fixture of
// the tests that need a tick replay with background timeframe preparation.
#pragma once

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QPushButton>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <string>
#include <vector>

#include "app/ShellState.hpp"
#include "core/Json.hpp"
#include "setup/ui/SimulationSetupWindow.hpp"
#include "storage/OVTBinaryWriter.hpp"

namespace tav::app {

inline const core::UtcTime TELEMETRY_FIRST_TICK{std::chrono::sys_days{std::chrono::year{2024} / 3 / 4}};
inline constexpr int TELEMETRY_TICKS = 2 * 86400 / 5;  // one every five seconds for two days

inline std::string telemetry_tick_time(core::UtcTime time) {
    using namespace std::chrono;
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{floor<milliseconds>(time - day)};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                       clock.minutes().count(), clock.seconds().count(), clock.subseconds().count());
}

//! A slow triangle of EURUSD ticks as a VAZA container written by the storage layer's own writer.
inline void write_telemetry_tick_vaza(const std::filesystem::path& path) {
    using namespace std::chrono;
    std::vector<storage::VAZATickRecord> records;
    for (int i = 0; i < TELEMETRY_TICKS; ++i) {
        const auto time = TELEMETRY_FIRST_TICK + seconds{5 * i};
        const double bid = (108000 + std::abs(i % 2400 - 1200) / 4) / 100000.0;
        records.push_back({duration_cast<nanoseconds>(time.time_since_epoch()).count(), bid, bid + 0.00002, 1.0});
    }
    core::Json metadata = core::Json::object();
    metadata["symbol"] = "EURUSD";
    metadata["provider"] = "Dukascopy";
    metadata["timeframe"] = "Tick";
    metadata["data_type"] = "tick";
    metadata["semantic_resolution"] = "Tick";
    metadata["total_tick_count"] = records.size();
    metadata["start_timestamp"] = telemetry_tick_time(TELEMETRY_FIRST_TICK);
    metadata["end_timestamp"] = telemetry_tick_time(TELEMETRY_FIRST_TICK + seconds{5 * (TELEMETRY_TICKS - 1)});
    std::filesystem::create_directories(path.parent_path());
    storage::OVTBinaryWriter writer(path, metadata, 4096);
    writer.open();
    writer.write_records(records);
    writer.close();
}

//! Opens the setup form in tick mode on the library's EURUSD ticks at `time` of 4 March and presses Start.
inline void start_telemetry_tick_replay(ShellState& shell, const std::string& time, const QString& timeframe) {
    shell.open_simulation_setup();
    setup_ui::SimulationSetupWindow* setup = shell.manager_window();
    if (setup == nullptr) return;
    setup->replay_mode_combo->setCurrentText("Tick Replay");
    const int index = setup->library_dataset_combo->findText("EURUSD", Qt::MatchContains);
    if (index <= 0) return;
    setup->library_dataset_combo->setCurrentIndex(index);
    setup->btn_load_library_data->click();
    setup->timeframe_combo->setCurrentText(timeframe);
    setup->start_date_edit->setDate(QDate(2024, 3, 4));
    setup->setup_context().replay_start_time = time;
    setup->btn_start_simulation->click();
}

}  // namespace tav::app
