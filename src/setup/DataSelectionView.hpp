// setup/DataSelectionView.hpp
//
// The setup window as the data loading sees it: where it reads the user's
// choices and where it shows the selection, the date range and its messages.
// The Qt window implements it; tests use a recording fake.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/UtcTime.hpp"
#include "setup/replay_dataset_loading.hpp"

namespace tav::setup {

enum class MessageKind { INFORMATION, WARNING, CRITICAL };

//! The start and end date pickers together.
struct DatePickers {
    //! Nothing: unbounded.
    std::optional<DateBounds> range;
    PickerDate start{};
    PickerDate end{};
    bool enabled = false;

    bool operator==(const DatePickers&) const = default;
};

//! The controls a tick-CSV load switches between loading and idle.
struct TickCsvLoadingControls {
    bool load_selected_enabled = true;
    bool start_enabled = false;
    //! Busy indicator shown (range 0..0) while loading; hidden at 0 of 0..100 when idle.
    bool progress_busy = false;
    //! Set only while loading ("Loading tick data..."); idle leaves the label alone.
    std::optional<std::string> file_label;

    bool operator==(const TickCsvLoadingControls&) const = default;
};

class DataSelectionView {
public:
    virtual ~DataSelectionView() = default;

    //! The path stored with the dataset list's current entry; empty for the placeholder.
    [[nodiscard]] virtual std::string current_dataset_path() const = 0;
    //! The replay-mode control's text ("Candle Replay", "Tick Replay").
    [[nodiscard]] virtual std::string replay_mode() const = 0;
    [[nodiscard]] virtual std::string timezone_name() const = 0;
    //! Selects the zone, adding it as an entry when missing.
    virtual void show_timezone(const std::string& name) = 0;
    //! The picked start date with the wizard's time, as wall-clock digits; nothing when unknown.
    [[nodiscard]] virtual std::optional<core::LocalTime> picked_start() const = 0;

    virtual void show_message(MessageKind kind, std::string_view title, std::string_view text) = 0;
    virtual void show_file_label(const std::string& text) = 0;
    virtual void show_symbol(const std::string& symbol) = 0;
    virtual void show_dataset_type(const std::string& display_type) = 0;
    virtual void show_timeframe(const std::string& timeframe) = 0;
    virtual void show_range(const std::string& text) = 0;

    [[nodiscard]] virtual DatePickers date_pickers() const = 0;
    virtual void set_date_pickers(const DatePickers& pickers) = 0;
    virtual void set_start_enabled(bool enabled) = 0;
    virtual void apply_tick_csv_loading(const TickCsvLoadingControls& controls) = 0;
    //! The symbol of a local file whose name names none the setup can take,
    //! `suggested` offered; nothing when the user declines.
    [[nodiscard]] virtual std::optional<std::string> ask_local_data_symbol(const std::string& file_name,
                                                                           const std::string& suggested) {
        static_cast<void>(file_name);
        static_cast<void>(suggested);
        return std::nullopt;
    }
    //! A local CSV load has installed its candles (and, for a tick file, its
    //! ticks) and bounded the pickers; `path` is the loaded file.
    virtual void local_data_loaded(const std::string& path) { static_cast<void>(path); }
};

}  // namespace tav::setup
