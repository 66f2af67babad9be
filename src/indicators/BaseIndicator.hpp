// indicators/BaseIndicator.hpp
//
// The contract every chart indicator calculator keeps: a stable id, a fixed
// name, a settings map holding at least `period`, `color`, `width` and
// `style`, a visibility flag, the config form stored in indicators.json and in
// saved simulations, and a one-entry memo of the last calculation.
//
// Results are shared immutable objects; when a calculation's input signature
// equals the memo's, the very same object comes back (the owner detects an
// unchanged output by identity). The owner may empty the memo at any time.
// A tail update rewrites the memo's object in place only while no handle
// outside the memo shares it, so whoever holds a handle sees it never change;
// a bare address or a weak_ptr kept instead of a handle proves nothing.
//
// Calculators run on the GUI thread only and hold no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/CandleSeries.hpp"
#include "core/Json.hpp"
#include "indicators/IndicatorCacheKey.hpp"
#include "indicators/IndicatorOutputs.hpp"

namespace tav::indicators {

class IndicatorDiagnostics;

//! The class-level attributes of a calculator type.
struct IndicatorClassInfo {
    std::string_view indicator_type;
    int default_period = 20;
    std::string_view default_color;
    //! "overlay" (over the price candles) or "pane" (a sub-pane of its own).
    std::string_view pane_type;
};

class BaseIndicator {
public:
    static constexpr IndicatorClassInfo CLASS_INFO{"BASE", 20, "#FFD700", "overlay"};

    //! What `from_config` passes to a calculator's constructor.
    struct RestoreArguments {
        core::Json settings = core::Json::object();
        bool visible = true;
        std::optional<std::string> indicator_id;
    };

    virtual ~BaseIndicator() = default;
    BaseIndicator(const BaseIndicator&) = delete;
    BaseIndicator& operator=(const BaseIndicator&) = delete;

    //! Builds a calculator of class `Indicator` from its config form: the
    //! `settings` object (empty when absent or not an object), overridden by the
    //! top-level `period`, `color`, `width` and `style` when present, `visible`
    //! (true when absent) and `id` (a fresh id when absent or empty).
    template <typename Indicator>
    [[nodiscard]] static std::unique_ptr<Indicator> from_config(const core::Json& config) {
        RestoreArguments arguments = restore_arguments(config);
        return std::make_unique<Indicator>(std::move(arguments.settings), arguments.visible,
                                           std::move(arguments.indicator_id));
    }
    [[nodiscard]] static RestoreArguments restore_arguments(const core::Json& config);

    [[nodiscard]] const std::string& indicator_id() const noexcept { return indicator_id_; }
    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    [[nodiscard]] std::string_view indicator_type() const noexcept { return class_info_.indicator_type; }
    [[nodiscard]] int default_period() const noexcept { return class_info_.default_period; }
    [[nodiscard]] std::string_view default_color() const noexcept { return class_info_.default_color; }
    [[nodiscard]] std::string_view pane_type() const noexcept { return class_info_.pane_type; }

    //! Open for the owner to read and replace; changing it does not empty the memo.
    [[nodiscard]] const core::Json& settings() const noexcept { return settings_; }
    [[nodiscard]] core::Json& settings() noexcept { return settings_; }
    [[nodiscard]] bool visible() const noexcept { return visible_; }
    void set_visible(bool visible) noexcept { visible_ = visible; }

    //! Merges `changes` (an object; given keys overwrite) and empties the memo.
    void update_settings(const core::Json& changes);

    //! The `period` setting as an integer of at least 1; `default_period` when unconvertible.
    [[nodiscard]] int period() const;
    //! The `color` setting as text, else `default_color`; not validated.
    [[nodiscard]] std::string color() const;
    //! The `width` setting as an integer clamped to 1..5; 2 when unconvertible.
    [[nodiscard]] int width() const;
    //! The `style` setting in lower case when one of LINE_STYLES, else "solid".
    [[nodiscard]] std::string style() const;

    //! {id, type, name, period, color, width, style, visible, settings}, in this order.
    [[nodiscard]] core::Json to_config() const;

    //! The name; calculators add their parameters in parentheses.
    [[nodiscard]] virtual std::string display_name() const;

    //! The main line, one value per row of `table`.
    [[nodiscard]] virtual SeriesHandle calculate(const core::CandleSeries& table) = 0;

    //! Whether the calculator has several outputs (`calculate_outputs`).
    [[nodiscard]] virtual bool has_calculate_outputs() const noexcept { return false; }
    //! Output key -> series in drawing order. Throws TypeError on a single-output calculator.
    [[nodiscard]] virtual OutputsHandle calculate_outputs(const core::CandleSeries& table);

    //! Whether the calculator offers `update_incremental`.
    [[nodiscard]] virtual bool has_update_incremental() const noexcept { return false; }
    //! The full result (the outputs map, or the one series) with the rows from
    //! `changed_from` on recomputed and the earlier ones taken from the memo.
    //! The caller vouches that those earlier rows and the settings are unchanged;
    //! without a usable memo or with `changed_from` out of range it calculates in full.
    //! Throws TypeError on a calculator without it.
    [[nodiscard]] virtual IndicatorResult update_incremental(const core::CandleSeries& table,
                                                             std::int64_t changed_from);

    //! (upper, lower) output pairs drawn as filled bands; none by default.
    [[nodiscard]] virtual std::vector<BandPair> band_pairs() const { return {}; }
    //! Logical bar shifts of outputs; keys not listed are 0.
    [[nodiscard]] virtual std::vector<OutputOffset> output_offsets() const { return {}; }

    //! Advances whenever a tail update is handed the memo's object to rewrite in place. An
    //! owner that lets go of its handles between calculations (so the memo can grow in place)
    //! tells an unchanged result by the same object and the same revision.
    [[nodiscard]] std::uint64_t in_place_revision() const noexcept { return in_place_revision_; }
    //! The developer diagnostics a calculator reports to (null: none); the owner sets it.
    void set_diagnostics(IndicatorDiagnostics* diagnostics) noexcept { diagnostics_ = diagnostics; }

    [[nodiscard]] const std::optional<IndicatorCacheKey>& cache_key() const noexcept { return cache_key_; }
    [[nodiscard]] const IndicatorResult& cached_values() const noexcept { return cached_values_; }
    //! Empties the memo: the next calculation starts from scratch.
    void clear_cache() noexcept;

protected:
    //! `settings` null counts as empty; any other non-object throws TypeError.
    BaseIndicator(const IndicatorClassInfo& class_info, std::string name, core::Json settings, bool visible,
                  std::optional<std::string> indicator_id);

    //! A calculator copies the given settings and seeds its own keys through this before the base seeds.
    [[nodiscard]] static core::Json settings_object(core::Json settings);

    void store_memo(std::optional<IndicatorCacheKey> key, IndicatorResult values);
    //! Stores a result this calculator built itself, which a later tail update may
    //! extend in place once nothing outside the memo holds it (`exclusive_series`).
    void store_memo(std::optional<IndicatorCacheKey> key, std::shared_ptr<IndicatorSeries> values);
    void store_memo(std::optional<IndicatorCacheKey> key, std::shared_ptr<IndicatorOutputs> values);

    //! The stored series, or null when the memo holds none.
    [[nodiscard]] SeriesHandle cached_series() const;
    //! The stored outputs, or null when the memo holds none.
    [[nodiscard]] OutputsHandle cached_outputs() const;
    //! The stored series or outputs without taking a share (null when absent); valid until the memo changes.
    [[nodiscard]] const IndicatorSeries* stored_series() const noexcept;
    [[nodiscard]] const IndicatorOutputs* stored_outputs() const noexcept;
    //! The stored object, writable, when it was stored as writable and the memo holds the
    //! only reference to it (an aliasing main-line handle counts as one); else null. Nobody
    //! else can see it change, so a tail update may rewrite it instead of copying every row.
    //! Call it before taking any other share of the memo.
    [[nodiscard]] std::shared_ptr<IndicatorSeries> exclusive_series() noexcept;
    [[nodiscard]] std::shared_ptr<IndicatorOutputs> exclusive_outputs() noexcept;
    //! What a calculation from row `from` writes into: `rows` values per series, the first
    //! `from` those of `stored` (the memo's object; null when `from` is 0), NaN after. The
    //! memo's object itself when exclusive, else a new one with room for appended rows.
    [[nodiscard]] std::shared_ptr<IndicatorSeries> continued_result(std::size_t from, std::size_t rows,
                                                                    const IndicatorSeries* stored);
    [[nodiscard]] std::shared_ptr<IndicatorOutputs> continued_result(std::initializer_list<std::string_view> keys,
                                                                     std::size_t from, std::size_t rows,
                                                                     const IndicatorOutputs* stored);

    //! The memo when it was stored under `key`; else the fresh full result of
    //! `compute()`, stored under `key`.
    template <typename Compute>
    [[nodiscard]] OutputsHandle memoised_outputs(IndicatorCacheKey key, Compute&& compute) {
        if (OutputsHandle stored = cached_outputs(); stored && cache_key_ && *cache_key_ == key) return stored;
        std::shared_ptr<IndicatorOutputs> result = std::forward<Compute>(compute)();
        store_memo(std::move(key), result);
        return result;
    }
    template <typename Compute>
    [[nodiscard]] SeriesHandle memoised_series(IndicatorCacheKey key, Compute&& compute) {
        if (SeriesHandle stored = cached_series(); stored && cache_key_ && *cache_key_ == key) return stored;
        std::shared_ptr<IndicatorSeries> result = std::forward<Compute>(compute)();
        store_memo(std::move(key), result);
        return result;
    }
    //! The row a tail update continues the memo from: `changed_from` when it lies
    //! in 1..min(table rows, memo rows); none when the update must calculate in full.
    [[nodiscard]] static std::optional<std::size_t> tail_start(std::int64_t changed_from, std::size_t table_rows,
                                                               std::size_t stored_rows) noexcept {
        if (changed_from <= 0) return std::nullopt;
        const auto from = static_cast<std::uint64_t>(changed_from);
        if (from > table_rows || from > stored_rows) return std::nullopt;
        return static_cast<std::size_t>(from);
    }

    //! Name followed by " (" + parameters + ")".
    [[nodiscard]] std::string name_with(std::string_view parameters) const;
    [[nodiscard]] IndicatorDiagnostics* diagnostics() const noexcept { return diagnostics_; }

private:
    IndicatorClassInfo class_info_;
    std::string indicator_id_;
    std::string name_;
    core::Json settings_;
    bool visible_ = true;
    std::optional<IndicatorCacheKey> cache_key_;
    IndicatorResult cached_values_;
    //! Whether `cached_values_` was built non-const by this calculator.
    bool memo_writable_ = false;
    std::uint64_t in_place_revision_ = 0;
    IndicatorDiagnostics* diagnostics_ = nullptr;
};

//! 32 lower-case hexadecimal characters of a fresh random version-4 UUID.
[[nodiscard]] std::string new_indicator_id();

}  // namespace tav::indicators
