// indicators/IndicatorManager.hpp
//
// The one live registry of the chart's indicators: the type registry, the
// ordered indicator list and its operations, the settings file
// "indicators.json", and the refresh path that turns a candle table into the
// chart's `IndicatorData` tuple.
//
// A refresh is cheap when nothing relevant changed: its publication key (the
// candle source's token, the current bar, the last row and the indicator list
// with its settings) is compared against the last publication and against a
// small cache of earlier ones before anything is calculated. When it must
// build, each indicator is recalculated from the first changed row where the
// table says which rows changed, and each output is turned into chunked values
// that share every unchanged 1024-value chunk with the previous publication.
//
// The manager knows the chart and the candle source only through the two small
// ports below. GUI thread only; nothing is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/CandleSeries.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "indicators/BaseIndicator.hpp"
#include "indicators/ChunkedIndicatorValues.hpp"
#include "indicators/IndicatorDiagnostics.hpp"
#include "ovt_engine/indicators/IndicatorData.hpp"

namespace tav::indicators {

//! The file name of the indicator list inside the workspace's Config folder.
inline constexpr std::string_view INDICATOR_CONFIG_FILE_NAME = "indicators.json";
//! The default settings file for a workspace whose Config folder is `config_directory`.
[[nodiscard]] std::filesystem::path indicator_config_path(const std::filesystem::path& config_directory);

//! At most this many earlier publications are kept for republishing without calculating.
inline constexpr std::size_t PUBLICATION_CACHE_CAPACITY = 12;

//! What the manager needs of the chart it publishes to.
class IndicatorChartTarget {
public:
    virtual ~IndicatorChartTarget() = default;
    //! True for the system's chart engine, which draws the published `IndicatorData`.
    [[nodiscard]] virtual bool is_ovt_engine() const noexcept = 0;
    //! Replaces the whole indicator set (an empty tuple clears it).
    virtual void set_indicator_data(ovt_engine::IndicatorDataList data) = 0;
};

//! A candle source that is not a bare table (the chart-model source of tick replay).
class IndicatorCandleSource {
public:
    virtual ~IndicatorCandleSource() = default;
    //! The current candle table, or null when there is none.
    [[nodiscard]] virtual const core::CandleSeries* to_dataframe() = 0;
    //! The source's own current bar, when it has one.
    [[nodiscard]] virtual std::optional<std::int64_t> current_bar() const = 0;
    //! A token that changes whenever the candles change, or null when the source has none.
    [[nodiscard]] virtual const core::Json* indicator_change_token() const noexcept { return nullptr; }
};

//! The splitter that holds a chart which is not the chart engine, and below it the
//! terminal panel. For such a chart the manager keeps one fallback sub-pane per
//! pane indicator in it; panes are named by numbers the host hands out.
class IndicatorPaneHost {
public:
    virtual ~IndicatorPaneHost() = default;
    //! Builds a sub-pane for an indicator of `type_id` just above the host's last
    //! widget, with a label showing `label`; returns the pane's number.
    [[nodiscard]] virtual std::uint64_t create_pane(std::string_view type_id, std::string_view label) = 0;
    virtual void set_pane_label(std::uint64_t pane, std::string_view text) = 0;
    virtual void set_pane_visible(std::uint64_t pane, bool visible) = 0;
    //! Only `pane` shows its bottom axis (none when absent); the chart always shows its own.
    virtual void show_bottom_axis_on(std::optional<std::uint64_t> pane) = 0;
    //! Detaches and deletes the pane and its label.
    virtual void remove_pane(std::uint64_t pane) = 0;
    //! The heights of the host's widgets from the top.
    virtual void set_sizes(const std::vector<int>& sizes) = 0;
};

//! Splitter heights for `pane_count` visible fallback panes: chart, panes, terminal.
[[nodiscard]] std::vector<int> fallback_pane_sizes(std::size_t pane_count);

//! How a type id builds its calculator.
struct IndicatorClass {
    std::function<std::unique_ptr<BaseIndicator>(core::Json settings, bool visible)> create;
    std::function<std::unique_ptr<BaseIndicator>(const core::Json& config)> from_config;
};

template <typename Indicator>
[[nodiscard]] IndicatorClass indicator_class() {
    return IndicatorClass{
        [](core::Json settings, bool visible) -> std::unique_ptr<BaseIndicator> {
            return std::make_unique<Indicator>(std::move(settings), visible);
        },
        [](const core::Json& config) -> std::unique_ptr<BaseIndicator> {
            return BaseIndicator::from_config<Indicator>(config);
        }};
}

struct IndicatorRuntimeMetrics {
    std::uint64_t full_output_builds = 0;
    std::uint64_t bounded_output_updates = 0;
    std::uint64_t output_rows_materialized = 0;
    std::uint64_t prefix_rows_reused = 0;
    std::uint64_t incremental_calculations = 0;
    std::uint64_t full_calculations = 0;
    std::uint64_t calculation_cache_reuses = 0;

    bool operator==(const IndicatorRuntimeMetrics&) const = default;
};

struct PublicationCacheMetrics {
    std::size_t entries = 0;
    std::uint64_t hits = 0;
    std::uint64_t misses = 0;
};

struct InvalidateOptions {
    bool clear_chart = true;
    bool preserve_publication_results = false;
    bool preserve_incremental_state = false;
};

//! Reference levels, fixed range and volume need of a type's publication.
struct IndicatorPublicationConstants {
    std::vector<double> reference_levels;
    std::optional<std::pair<double, double>> fixed_range;
};
[[nodiscard]] IndicatorPublicationConstants publication_constants(std::string_view indicator_type);

//! (key, value) pairs sorted by key: equal settings in any insertion order compare equal.
using SettingsSignature = std::vector<std::pair<std::string, core::Json>>;
[[nodiscard]] SettingsSignature settings_signature(const core::Json& settings);
//! Whether `settings` holds exactly the pairs of `signature`; allocates nothing.
[[nodiscard]] bool settings_match(const SettingsSignature& signature, const core::Json& settings) noexcept;

//! The indicator list of a saved-simulation document: `indicators` when it is a
//! non-empty array, else `indicator_settings` when that is one, else an empty array.
[[nodiscard]] core::Json saved_indicator_configs(const core::Json& document);

class IndicatorManager {
public:
    //! Called with the ids of the list, in order, after a chart binding, add, remove or visibility change.
    using IndicatorSetObserver = std::function<void(const std::vector<std::string>& indicator_ids)>;

    //! Empty list and caches, the nineteen types registered; with `autoload`,
    //! `load_settings`. The temporary files of saves a killed process left
    //! beside `path` are removed.
    explicit IndicatorManager(std::filesystem::path path, bool autoload = true);
    IndicatorManager(const IndicatorManager&) = delete;
    IndicatorManager& operator=(const IndicatorManager&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

    void set_indicator_set_observer(IndicatorSetObserver observer) { set_observer_ = std::move(observer); }
    //! The diagnostics to report to (null: none); not owned, must outlive the manager's use of it.
    void set_diagnostics(IndicatorDiagnostics* diagnostics) noexcept { diagnostics_ = diagnostics; }

    //! Adds or replaces the registry entry of `type_id`.
    void register_indicator(std::string type_id, IndicatorClass indicator_class);
    //! The registered type ids in registration order.
    [[nodiscard]] const std::vector<std::string>& registered_types() const noexcept { return type_order_; }
    [[nodiscard]] bool is_registered(std::string_view type_id) const;

    //! Binds the chart (null unbinds). The same chart: nothing. Otherwise clears the
    //! old chart's items, binds and drops the publication and calculation state.
    void set_chart(IndicatorChartTarget* chart);
    [[nodiscard]] IndicatorChartTarget* chart() const noexcept { return chart_; }

    //! Binds the pane host (null unbinds). The same host: nothing; otherwise `clear_panes` first.
    void set_pane_layout(IndicatorPaneHost* host);
    //! Removes every fallback pane.
    void clear_panes();
    //! Sets the host's sizes for the visible pane indicators unless their count is
    //! unchanged since the last resize and `force` is off.
    void resize_panes(bool force = false);
    //! The fallback pane of an indicator, when it has one.
    [[nodiscard]] std::optional<std::uint64_t> fallback_pane(std::string_view indicator_id) const;

    //! Builds, appends and saves a new indicator of `type_id`. Throws core::KeyError
    //! for an unregistered type, changing nothing.
    BaseIndicator& add_indicator(std::string_view type_id, const std::optional<core::Json>& settings = std::nullopt,
                                 bool visible = true);
    //! Each of these does nothing for an id that is not in the list.
    void remove_indicator(std::string_view indicator_id);
    void set_indicator_visible(std::string_view indicator_id, bool visible);
    void update_indicator_settings(std::string_view indicator_id, const core::Json& settings);
    [[nodiscard]] BaseIndicator* find_indicator(std::string_view indicator_id) const;

    [[nodiscard]] const std::vector<std::unique_ptr<BaseIndicator>>& indicators() const noexcept {
        return indicators_;
    }
    //! Empties the list without touching the caches (a new simulation follows with `invalidate_caches`).
    void clear_indicators() noexcept { indicators_.clear(); }

    //! {"version": 1, "indicators": [config forms]} written through a temporary
    //! file and a rename, so an interrupted write leaves the previous file whole.
    //! Failures reach the caller; the list in memory has already changed.
    void save_settings() const;
    //! Replaces the list from the settings file; a missing, unreadable or invalid file gives an empty list.
    void load_settings();
    //! Replaces the list with the indicators of the forms of registered types, in order; does not save.
    void load_from_configs(const core::Json& configs);
    //! The list as an array of config forms.
    [[nodiscard]] core::Json to_configs() const;

    //! On the chart engine: publishes the empty set. No chart: nothing.
    void clear_chart_items();

    //! Publishes the indicators of `table` up to `current_bar` (the row count when absent).
    void update_indicators(const core::CandleSeries* table, std::optional<std::int64_t> current_bar = std::nullopt);
    void update_indicators(IndicatorCandleSource& source, std::optional<std::int64_t> current_bar = std::nullopt);

    //! One record per indicator in list order; empty for an absent or empty table or a current bar <= 0.
    [[nodiscard]] ovt_engine::IndicatorDataList build_indicator_data(const core::CandleSeries* table,
                                                                     std::int64_t current_bar);

    void invalidate_caches(const InvalidateOptions& options = {});

    [[nodiscard]] IndicatorRuntimeMetrics runtime_metrics() const noexcept { return metrics_; }
    [[nodiscard]] PublicationCacheMetrics publication_cache_metrics() const noexcept;

    //! Publications handed to the chart since construction (for diagnostics and tests).
    [[nodiscard]] std::uint64_t publication_count() const noexcept { return publications_; }

private:
    //! Where a table comes from: its lineage token, else the table object's serial.
    //! The token is shared by every record made from one refresh, so storing a source copies no JSON.
    struct TableSource {
        std::shared_ptr<const core::Json> token;
        std::uint64_t serial = 0;
        bool is_lineage = false;
        bool operator==(const TableSource& other) const {
            if (is_lineage != other.is_lineage) return false;
            if (!is_lineage) return serial == other.serial;
            return token == other.token || (token && other.token && *token == *other.token);
        }
    };
    struct IndicatorSignature {
        std::string indicator_id;
        std::string indicator_type;
        SettingsSignature settings;
        //! The settings as they were: equal in the same order, they match without a lookup per key.
        core::Json settings_as_stored;
        bool visible = true;
    };
    //! The last row's time and prices: an in-place revision of the forming candle changes them.
    struct LastRow {
        core::UtcTime time{};
        double open = 0, high = 0, low = 0, close = 0;
        bool operator==(const LastRow& other) const noexcept;
    };
    using IndicatorSignatures = std::vector<IndicatorSignature>;
    //! Token and indicator signatures are shared with the previous key while they are equal.
    struct PublicationKey {
        std::shared_ptr<const core::Json> token;
        std::int64_t current_bar = 0;
        std::size_t rows = 0;
        std::optional<std::int64_t> changed_from;
        std::optional<LastRow> last_row;
        std::shared_ptr<const IndicatorSignatures> indicators;
    };
    //! What the key of a refresh is made of before it is stored.
    struct KeyProbe {
        const core::Json* token = nullptr;
        std::int64_t current_bar = 0;
        const core::CandleSeries* table = nullptr;
    };
    using OutputList = std::vector<std::pair<std::string, SeriesHandle>>;
    struct CalculationRecord {
        TableSource source;
        SettingsSignature settings;
        core::Json settings_as_stored;
        OutputList outputs;
    };
    //! Made from `series` at the calculator's `in_place_revision`. The series is watched, not
    //! held, so the calculator's memo can grow in place on the next appended row.
    struct MaterializedOutput {
        TableSource source;
        //! The published sequence; its successor shares every chunk before the first changed row.
        ovt_engine::IndicatorValues published;
        std::weak_ptr<const IndicatorSeries> series;
        std::uint64_t revision = 0;
    };
    using MaterializedOutputs = std::vector<std::pair<std::string, MaterializedOutput>>;
    using PublishedOutputs = std::vector<std::pair<std::string, ovt_engine::IndicatorValues>>;
    //! An indicator's record without its values, and what it was made from: the name,
    //! settings, visibility, volume status and output keys decide every other field.
    struct RecordShape {
        std::string name;
        SettingsSignature settings;
        core::Json settings_as_stored;
        bool visible = true;
        std::optional<std::string> status;
        std::vector<std::string> output_keys;
        //! Per band of `record`, the positions of its upper and lower outputs.
        std::vector<std::pair<std::size_t, std::size_t>> band_outputs;
        ovt_engine::IndicatorData record;
    };

    void update_fallback_panes(const core::CandleSeries* table, std::int64_t current_bar);
    void remove_fallback_items(const BaseIndicator& indicator);
    [[nodiscard]] bool uses_fallback_panes() const noexcept;
    void refresh(const core::CandleSeries* table, std::int64_t current_bar, const core::Json* token);
    void publish(ovt_engine::IndicatorDataList data);
    [[nodiscard]] bool key_matches(const PublicationKey& key, const KeyProbe& probe) const noexcept;
    [[nodiscard]] PublicationKey make_key(const KeyProbe& probe);
    //! Whether `signatures` describe the indicator list as it is now.
    [[nodiscard]] bool signatures_match(const IndicatorSignatures& signatures) const noexcept;
    //! The token of the table being refreshed, shared with the last one when equal.
    [[nodiscard]] std::shared_ptr<const core::Json> shared_token(const core::Json& token);
    void reset_publication_state(bool full);
    void drop_indicator_state(std::string_view indicator_id);
    void list_changed();
    void report_indicator_set() const;

    [[nodiscard]] const OutputList& calculate_outputs(BaseIndicator& indicator, const core::CandleSeries& table,
                                                      const TableSource& source, std::size_t end);
    //! Fills `published_scratch_` with one value sequence per output, in output order.
    void materialize_outputs(const BaseIndicator& indicator, const OutputList& outputs, const TableSource& source,
                             std::optional<std::int64_t> changed_from, std::size_t end);
    [[nodiscard]] ovt_engine::IndicatorData build_one(BaseIndicator& indicator, const core::CandleSeries& table,
                                                      const TableSource& source, std::size_t end);
    //! The record shape of `indicator` for `outputs`: the stored one while its inputs hold, else made anew.
    [[nodiscard]] const RecordShape& record_shape(const BaseIndicator& indicator,
                                                  const std::optional<std::string_view>& status,
                                                  const PublishedOutputs& outputs);
    [[nodiscard]] std::string next_color(std::string_view type_id) const;

    [[nodiscard]] bool tracing() const noexcept { return diagnostics_ != nullptr && diagnostics_->trace_on(); }
    [[nodiscard]] bool large_candle_run() const noexcept {
        return diagnostics_ != nullptr && diagnostics_->large_candle_on();
    }
    [[nodiscard]] bool drag_profiling() const noexcept {
        return diagnostics_ != nullptr && diagnostics_->drag_profile_on();
    }

    std::filesystem::path path_;
    IndicatorChartTarget* chart_ = nullptr;
    std::vector<std::unique_ptr<BaseIndicator>> indicators_;
    std::map<std::string, IndicatorClass, std::less<>> registry_;
    std::vector<std::string> type_order_;

    //! Shared with the result cache, so republishing a cached set copies no key.
    std::shared_ptr<const PublicationKey> last_key_;
    ovt_engine::IndicatorDataList last_published_;
    bool published_since_reset_ = false;
    std::deque<std::pair<std::shared_ptr<const PublicationKey>, ovt_engine::IndicatorDataList>> result_cache_;
    std::uint64_t cache_hits_ = 0;
    std::uint64_t cache_misses_ = 0;
    std::map<std::string, CalculationRecord, std::less<>> calculations_;
    std::map<std::string, MaterializedOutputs, std::less<>> materialized_;
    std::map<std::string, RecordShape, std::less<>> record_shapes_;
    //! Reused by every refresh, so a replay step allocates no bookkeeping vectors.
    MaterializedOutputs materialized_scratch_;
    PublishedOutputs published_scratch_;
    std::shared_ptr<const core::Json> last_token_;
    IndicatorRuntimeMetrics metrics_;
    std::uint64_t publications_ = 0;
    IndicatorSetObserver set_observer_;
    IndicatorDiagnostics* diagnostics_ = nullptr;
    IndicatorPaneHost* pane_host_ = nullptr;
    std::map<std::string, std::uint64_t, std::less<>> fallback_panes_;
    std::size_t last_pane_count_ = 0;
};

//! The value text of a fallback pane's label: the main line at the current bar,
//! 2 decimals for RSI and 5 for the others; empty without a value.
[[nodiscard]] std::string fallback_value_text(BaseIndicator& indicator, const core::CandleSeries* table,
                                              std::int64_t current_bar);

}  // namespace tav::indicators
