// indicators/IndicatorManager.cpp
#include "indicators/IndicatorManager.hpp"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cmath>
#include <limits>
#include <span>
#include <variant>

#include "core/AtomicFile.hpp"
#include "core/Errors.hpp"
#include "core/StaleTemporaries.hpp"
#include "indicators/ADXIndicator.hpp"
#include "indicators/ATRIndicator.hpp"
#include "indicators/BollingerBandsIndicator.hpp"
#include "indicators/CCIIndicator.hpp"
#include "indicators/DonchianChannelIndicator.hpp"
#include "indicators/EMAIndicator.hpp"
#include "indicators/IchimokuIndicator.hpp"
#include "indicators/IndicatorCacheKey.hpp"
#include "indicators/KeltnerChannelIndicator.hpp"
#include "indicators/MACDIndicator.hpp"
#include "indicators/MFIIndicator.hpp"
#include "indicators/OBVIndicator.hpp"
#include "indicators/RSIIndicator.hpp"
#include "indicators/SMAIndicator.hpp"
#include "indicators/StochasticIndicator.hpp"
#include "indicators/SupertrendIndicator.hpp"
#include "indicators/VWAPIndicator.hpp"
#include "indicators/VWMAIndicator.hpp"
#include "indicators/WMAIndicator.hpp"
#include "indicators/WilliamsRIndicator.hpp"
#include "indicators/setting_values.hpp"
#include "storage/volume_capability.hpp"

namespace tav::indicators {

namespace fs = std::filesystem;
using ovt_engine::IndicatorBandData;
using ovt_engine::IndicatorData;
using ovt_engine::IndicatorDataList;
using ovt_engine::IndicatorSeriesData;

fs::path indicator_config_path(const fs::path& config_directory) {
    return config_directory / std::string(INDICATOR_CONFIG_FILE_NAME);
}

IndicatorPublicationConstants publication_constants(std::string_view indicator_type) {
    if (indicator_type == "RSI") return {{70.0, 50.0, 30.0}, std::nullopt};
    if (indicator_type == "STOCHASTIC") return {{80.0, 20.0}, std::pair{0.0, 100.0}};
    if (indicator_type == "WILLIAMS_R") return {{-20.0, -80.0}, std::pair{-100.0, 0.0}};
    if (indicator_type == "CCI") return {{100.0, 0.0, -100.0}, std::nullopt};
    if (indicator_type == "MACD") return {{0.0}, std::nullopt};
    if (indicator_type == "MFI") return {{80.0, 20.0}, std::pair{0.0, 100.0}};
    return {};
}

SettingsSignature settings_signature(const core::Json& settings) {
    SettingsSignature signature;
    if (!settings.is_object()) return signature;
    signature.reserve(settings.size());
    for (const auto& [key, value] : settings.items()) signature.emplace_back(key, value);
    std::sort(signature.begin(), signature.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return signature;
}

bool settings_match(const SettingsSignature& signature, const core::Json& settings) noexcept {
    if (!settings.is_object()) return signature.empty();
    if (settings.size() != signature.size()) return false;
    // Keys of both are distinct and the counts match, so every pair found means equal maps.
    for (const auto& [key, value] : signature) {
        const core::Json* live = find_setting(settings, key);
        if (live == nullptr || *live != value) return false;
    }
    return true;
}

std::vector<int> fallback_pane_sizes(std::size_t pane_count) {
    if (pane_count == 0) return {820, 140};
    if (pane_count == 1) return {760, 150, 130};
    if (pane_count == 2) return {700, 120, 120, 130};
    std::vector<int> sizes{680};
    sizes.insert(sizes.end(), pane_count, std::max(85, static_cast<int>(360 / pane_count)));
    sizes.push_back(130);
    return sizes;
}

std::string fallback_value_text(BaseIndicator& indicator, const core::CandleSeries* table,
                                std::int64_t current_bar) {
    if (table == nullptr || table->empty() || current_bar <= 0) return {};
    try {
        const SeriesHandle values = indicator.calculate(*table);
        if (!values || values->empty()) return {};
        const std::size_t row =
            std::min(static_cast<std::size_t>(std::max<std::int64_t>(0, current_bar - 1)), values->size() - 1);
        char text[64];
        std::snprintf(text, sizeof text, indicator.indicator_type() == "RSI" ? "%.2f" : "%.5f", (*values)[row]);
        return text;
    } catch (const std::exception&) {
        return {};
    }
}

namespace {

std::string without_blanks(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; }),
               text.end());
    return text;
}

bool is_pane_indicator(const BaseIndicator& indicator) { return indicator.pane_type() == "pane"; }

}  // namespace

core::Json saved_indicator_configs(const core::Json& document) {
    if (document.is_object()) {
        for (const char* key : {"indicators", "indicator_settings"}) {
            const core::Json* configs = find_setting(document, key);
            if (configs != nullptr && configs->is_array() && !configs->empty()) return *configs;
        }
    }
    return core::Json::array();
}

namespace {

template <typename... Indicators>
void register_all(IndicatorManager& manager) {
    (manager.register_indicator(std::string(Indicators::CLASS_INFO.indicator_type), indicator_class<Indicators>()),
     ...);
}

//! The series colour, width, style and visibility rules of one output key.
IndicatorSeriesData series_of(const BaseIndicator& indicator, const std::string& key,
                              const ovt_engine::IndicatorValues& values, const std::vector<OutputOffset>& offsets) {
    const core::Json& settings = indicator.settings();
    auto text_or = [&](std::string_view name, std::string_view fallback) {
        const core::Json* value = find_setting(settings, name);
        return value ? setting_text(*value) : std::string(fallback);
    };
    IndicatorSeriesData series;
    series.output_key = key;
    series.primitive = key == "histogram" ? "histogram" : "line";
    series.values = values;
    series.color = indicator.color();
    if (key == "signal") series.color = text_or("signal_color", "#F59E0B");
    if (key == "d") series.color = text_or("d_color", "#F59E0B");
    if (key == "histogram") {
        series.color = text_or("histogram_positive_color", "#22C55E");
        series.negative_color = text_or("histogram_negative_color", "#EF4444");
    }
    if (const core::Json* color = find_setting(settings, key + "_color")) series.color = setting_text(*color);
    series.width = indicator.width();
    if (const core::Json* width = find_setting(settings, key + "_width")) {
        if (const auto parsed = setting_to_integer(*width)) {
            series.width = static_cast<int>(std::clamp<std::int64_t>(*parsed, 1, 5));
        }
    }
    series.style = indicator.style();
    if (const core::Json* style = find_setting(settings, key + "_style")) {
        std::string lowered = setting_text(*style);
        std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (std::find(LINE_STYLES.begin(), LINE_STYLES.end(), lowered) != LINE_STYLES.end()) {
            series.style = lowered;
        }
    }
    for (const auto& [offset_key, offset] : offsets) {
        if (offset_key == key) {
            series.logical_offset = offset;
            break;
        }
    }
    if (const core::Json* visible = find_setting(settings, key + "_visible")) series.visible = setting_truth(*visible);
    return series;
}

//! `settings_match`, trying first the settings as they were stored: unchanged settings
//! keep their order, and equal in order means the same pairs.
bool settings_unchanged(const SettingsSignature& signature, const core::Json& stored,
                        const core::Json& live) noexcept {
    return stored == live || settings_match(signature, live);
}

int offset_of(const std::vector<OutputOffset>& offsets, std::string_view key) {
    for (const auto& [offset_key, offset] : offsets) {
        if (offset_key == key) return offset;
    }
    return 0;
}

}  // namespace

bool IndicatorManager::LastRow::operator==(const LastRow& other) const noexcept {
    auto same = [](double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); };
    return time == other.time && same(open, other.open) && same(high, other.high) && same(low, other.low) &&
           same(close, other.close);
}

IndicatorManager::IndicatorManager(fs::path path, bool autoload) : path_(std::move(path)) {
    // What saves a killed process left beside the file.
    (void)core::remove_stale_temporaries_of(path_, core::temp_names::hidden_unique());
    register_all<EMAIndicator, RSIIndicator, ATRIndicator, MACDIndicator, StochasticIndicator, WilliamsRIndicator,
                 CCIIndicator, SMAIndicator, WMAIndicator, VWMAIndicator, BollingerBandsIndicator,
                 DonchianChannelIndicator, KeltnerChannelIndicator, VWAPIndicator, OBVIndicator, MFIIndicator,
                 ADXIndicator, SupertrendIndicator, IchimokuIndicator>(*this);
    if (autoload) load_settings();
}

void IndicatorManager::register_indicator(std::string type_id, IndicatorClass indicator_class) {
    if (registry_.find(type_id) == registry_.end()) type_order_.push_back(type_id);
    registry_.insert_or_assign(std::move(type_id), std::move(indicator_class));
}

bool IndicatorManager::is_registered(std::string_view type_id) const {
    return registry_.find(type_id) != registry_.end();
}

bool IndicatorManager::uses_fallback_panes() const noexcept {
    return chart_ != nullptr && pane_host_ != nullptr && !chart_->is_ovt_engine();
}

void IndicatorManager::set_pane_layout(IndicatorPaneHost* host) {
    if (host == pane_host_) return;
    clear_panes();
    pane_host_ = host;
}

std::optional<std::uint64_t> IndicatorManager::fallback_pane(std::string_view indicator_id) const {
    const auto found = fallback_panes_.find(indicator_id);
    if (found == fallback_panes_.end()) return std::nullopt;
    return found->second;
}

void IndicatorManager::clear_panes() {
    if (pane_host_ != nullptr) {
        for (const auto& [id, pane] : fallback_panes_) pane_host_->remove_pane(pane);
    }
    fallback_panes_.clear();
    last_pane_count_ = 0;
}

void IndicatorManager::resize_panes(bool force) {
    if (pane_host_ == nullptr) return;
    const auto count = static_cast<std::size_t>(std::count_if(
        indicators_.begin(), indicators_.end(),
        [](const auto& indicator) { return indicator->visible() && is_pane_indicator(*indicator); }));
    if (count == last_pane_count_ && !force) return;
    last_pane_count_ = count;
    pane_host_->set_sizes(fallback_pane_sizes(count));
}

void IndicatorManager::remove_fallback_items(const BaseIndicator& indicator) {
    if (chart_ == nullptr || chart_->is_ovt_engine() || !is_pane_indicator(indicator)) return;
    const auto found = fallback_panes_.find(indicator.indicator_id());
    if (found == fallback_panes_.end()) return;
    const std::uint64_t pane = found->second;
    fallback_panes_.erase(found);
    if (pane_host_ != nullptr) pane_host_->remove_pane(pane);
    resize_panes(true);
}

void IndicatorManager::update_fallback_panes(const core::CandleSeries* table, std::int64_t current_bar) {
    if (!uses_fallback_panes()) return;
    for (const auto& indicator : indicators_) {
        if (!is_pane_indicator(*indicator)) continue;  // overlays draw through a render hook none offers
        const std::string name = without_blanks(indicator->display_name());
        auto pane = fallback_panes_.find(indicator->indicator_id());
        if (pane == fallback_panes_.end()) {
            const std::uint64_t created = pane_host_->create_pane(indicator->indicator_type(), name);
            pane = fallback_panes_.emplace(indicator->indicator_id(), created).first;
            resize_panes(true);
        }
        const std::string value = fallback_value_text(*indicator, table, current_bar);
        pane_host_->set_pane_label(pane->second, value.empty() ? name : name + " " + value);
    }
    std::optional<std::uint64_t> last_visible;
    for (const auto& indicator : indicators_) {
        const auto pane = fallback_panes_.find(indicator->indicator_id());
        if (pane == fallback_panes_.end()) continue;
        pane_host_->set_pane_visible(pane->second, indicator->visible());
        if (indicator->visible()) last_visible = pane->second;
    }
    pane_host_->show_bottom_axis_on(last_visible);
    resize_panes(false);
}

void IndicatorManager::set_chart(IndicatorChartTarget* chart) {
    if (chart == chart_) return;
    if (chart_ != nullptr) clear_chart_items();
    chart_ = chart;
    reset_publication_state(true);
    report_indicator_set();
}

void IndicatorManager::report_indicator_set() const {
    if (tracing()) {
        std::vector<std::pair<std::string, bool>> entries;
        entries.reserve(indicators_.size());
        for (const auto& indicator : indicators_) {
            entries.emplace_back(std::string(indicator->indicator_type()), indicator->visible());
        }
        diagnostics_->indicator_set_changed(entries);
    }
    if (!set_observer_) return;
    std::vector<std::string> ids;
    ids.reserve(indicators_.size());
    for (const auto& indicator : indicators_) ids.push_back(indicator->indicator_id());
    set_observer_(ids);
}

std::string IndicatorManager::next_color(std::string_view type_id) const {
    if (type_id == "RSI") return std::string(RSIIndicator::CLASS_INFO.default_color);
    if (type_id == "ATR") return std::string(ATRIndicator::CLASS_INFO.default_color);
    const auto emas = std::count_if(indicators_.begin(), indicators_.end(),
                                    [](const auto& indicator) { return indicator->indicator_type() == "EMA"; });
    return std::string(EMA_COLORS[static_cast<std::size_t>(emas) % EMA_COLORS.size()]);
}

BaseIndicator& IndicatorManager::add_indicator(std::string_view type_id, const std::optional<core::Json>& settings,
                                               bool visible) {
    const auto entry = registry_.find(type_id);
    if (entry == registry_.end()) throw core::KeyError("'" + std::string(type_id) + "'");
    core::Json seeded = settings && settings->is_object() ? *settings : core::Json::object();
    seed_setting(seeded, "color", next_color(type_id));
    seed_setting(seeded, "width", 2);
    seed_setting(seeded, "style", "solid");
    std::unique_ptr<BaseIndicator> indicator = entry->second.create(std::move(seeded), visible);
    BaseIndicator& added = *indicator;
    indicators_.push_back(std::move(indicator));
    report_indicator_set();
    list_changed();
    return added;
}

void IndicatorManager::remove_indicator(std::string_view indicator_id) {
    const auto found = std::find_if(indicators_.begin(), indicators_.end(),
                                    [&](const auto& indicator) { return indicator->indicator_id() == indicator_id; });
    if (found == indicators_.end()) return;
    remove_fallback_items(**found);
    drop_indicator_state(indicator_id);
    indicators_.erase(found);
    report_indicator_set();
    list_changed();
}

void IndicatorManager::set_indicator_visible(std::string_view indicator_id, bool visible) {
    BaseIndicator* indicator = find_indicator(indicator_id);
    if (indicator == nullptr) return;
    indicator->set_visible(visible);
    report_indicator_set();
    if (const auto pane = fallback_pane(indicator_id); pane && pane_host_ != nullptr) {
        pane_host_->set_pane_visible(*pane, visible);
    }
    list_changed();
}

void IndicatorManager::update_indicator_settings(std::string_view indicator_id, const core::Json& settings) {
    BaseIndicator* indicator = find_indicator(indicator_id);
    if (indicator == nullptr) return;
    indicator->update_settings(settings);
    list_changed();
}

BaseIndicator* IndicatorManager::find_indicator(std::string_view indicator_id) const {
    for (const auto& indicator : indicators_) {
        if (indicator->indicator_id() == indicator_id) return indicator.get();
    }
    return nullptr;
}

void IndicatorManager::list_changed() {
    reset_publication_state(true);
    save_settings();
}

core::Json IndicatorManager::to_configs() const {
    core::Json configs = core::Json::array();
    for (const auto& indicator : indicators_) configs.push_back(indicator->to_config());
    return configs;
}

void IndicatorManager::save_settings() const {
    core::Json document = core::Json::object();
    document["version"] = 1;
    document["indicators"] = to_configs();
    if (path_.has_parent_path()) fs::create_directories(path_.parent_path());
    core::publish_text_atomically(path_, core::dump_json(document, core::JsonStyle::indented(2)));
}

void IndicatorManager::load_settings() {
    core::Json document;
    try {
        std::error_code error;
        if (!fs::exists(path_, error)) {
            indicators_.clear();
            reset_publication_state(true);
            return;
        }
        document = core::read_json_file(path_);
    } catch (const std::exception&) {
        indicators_.clear();
        reset_publication_state(true);
        return;
    }
    const core::Json* entries = document.is_object() ? find_setting(document, "indicators") : nullptr;
    load_from_configs(entries ? *entries : core::Json::array());
}

void IndicatorManager::load_from_configs(const core::Json& configs) {
    std::vector<std::unique_ptr<BaseIndicator>> built;
    if (configs.is_array()) {
        for (const core::Json& config : configs) {
            if (!config.is_object()) continue;
            const core::Json* type = find_setting(config, "type");
            if (type == nullptr || !type->is_string()) continue;
            const auto entry = registry_.find(type->get_ref<const std::string&>());
            if (entry == registry_.end()) continue;
            built.push_back(entry->second.from_config(config));
        }
    }
    indicators_ = std::move(built);
    reset_publication_state(true);
}

void IndicatorManager::clear_chart_items() {
    if (chart_ == nullptr) return;
    if (chart_->is_ovt_engine()) {
        publish(std::make_shared<const std::vector<IndicatorData>>());
        return;
    }
    for (const auto& indicator : indicators_) remove_fallback_items(*indicator);
    clear_panes();
}

void IndicatorManager::publish(IndicatorDataList data) {
    ++publications_;
    if (!large_candle_run()) {
        chart_->set_indicator_data(std::move(data));
        return;
    }
    const double started = diagnostics_->monotonic_ms();
    chart_->set_indicator_data(std::move(data));
    diagnostics_->large_candle_segment("indicator_chart_publication_ms", diagnostics_->monotonic_ms() - started);
}

void IndicatorManager::reset_publication_state(bool full) {
    last_key_.reset();
    last_published_.reset();
    published_since_reset_ = false;
    if (full) {
        calculations_.clear();
        materialized_.clear();
        record_shapes_.clear();
    }
}

void IndicatorManager::drop_indicator_state(std::string_view indicator_id) {
    if (const auto found = materialized_.find(indicator_id); found != materialized_.end()) materialized_.erase(found);
    if (const auto found = record_shapes_.find(indicator_id); found != record_shapes_.end()) record_shapes_.erase(found);
}

void IndicatorManager::invalidate_caches(const InvalidateOptions& options) {
    if (large_candle_run()) {
        diagnostics_->large_candle_count("indicator_cache_invalidation_calls", 1);
        if (options.preserve_incremental_state) {
            diagnostics_->large_candle_count("indicator_incremental_state_preservations", 1);
        } else {
            diagnostics_->large_candle_count("indicator_instances_invalidated",
                                             static_cast<std::int64_t>(indicators_.size()));
        }
    }
    if (!options.preserve_incremental_state) {
        for (const auto& indicator : indicators_) indicator->clear_cache();
    }
    reset_publication_state(!options.preserve_incremental_state);
    if (!options.preserve_publication_results) result_cache_.clear();
    if (options.clear_chart && chart_ != nullptr && chart_->is_ovt_engine()) {
        publish(std::make_shared<const std::vector<IndicatorData>>());
    }
}

PublicationCacheMetrics IndicatorManager::publication_cache_metrics() const noexcept {
    return PublicationCacheMetrics{result_cache_.size(), cache_hits_, cache_misses_};
}

void IndicatorManager::update_indicators(const core::CandleSeries* table, std::optional<std::int64_t> current_bar) {
    const core::Json* token = table ? lineage_token(*table) : nullptr;
    refresh(table, current_bar.value_or(table ? static_cast<std::int64_t>(table->size()) : 0), token);
}

void IndicatorManager::update_indicators(IndicatorCandleSource& source, std::optional<std::int64_t> current_bar) {
    const core::CandleSeries* table = source.to_dataframe();
    std::optional<std::int64_t> bar = current_bar ? current_bar : source.current_bar();
    const core::Json* token = source.indicator_change_token();
    if (token == nullptr && table != nullptr) token = lineage_token(*table);
    refresh(table, bar.value_or(table ? static_cast<std::int64_t>(table->size()) : 0), token);
}

void IndicatorManager::refresh(const core::CandleSeries* table, std::int64_t current_bar, const core::Json* token) {
    if (chart_ == nullptr) return;
    if (!chart_->is_ovt_engine()) {
        update_fallback_panes(table, current_bar);
        return;
    }
    if (indicators_.empty()) {
        const bool last_was_empty = last_published_ && last_published_->empty();
        if (!last_was_empty || !published_since_reset_) {
            last_published_ = std::make_shared<const std::vector<IndicatorData>>();
            publish(last_published_);
            published_since_reset_ = true;
        }
        last_key_.reset();
        return;
    }
    const KeyProbe probe{token, current_bar, table};
    if (token != nullptr) {
        if (last_key_ && key_matches(*last_key_, probe)) return;
        for (const auto& [key, data] : result_cache_) {
            if (!key_matches(*key, probe)) continue;
            ++cache_hits_;
            last_key_ = key;
            last_published_ = data;
            published_since_reset_ = true;
            publish(data);
            return;
        }
        ++cache_misses_;
    }
    const bool traced = tracing();
    const double build_started = traced ? diagnostics_->monotonic_ms() : 0.0;
    IndicatorDataList data = build_indicator_data(table, current_bar);
    if (traced) {
        core::Json types = core::Json::array();
        for (const auto& indicator : indicators_) types.push_back(std::string(indicator->indicator_type()));
        core::Json fields = core::Json::object();
        fields["input_rows"] = current_bar;
        fields["active_indicator_count"] = indicators_.size();
        fields["indicator_types"] = std::move(types);
        diagnostics_->trace("INDICATOR_UPDATE_TOTAL", fields,
                            IndicatorTraceOptions{diagnostics_->monotonic_ms() - build_started, false, "replay"});
    }
    publish(data);
    published_since_reset_ = true;
    last_published_ = data;
    if (token == nullptr) {
        last_key_.reset();
        return;
    }
    last_key_ = std::make_shared<const PublicationKey>(make_key(probe));
    result_cache_.emplace_back(last_key_, data);
    while (result_cache_.size() > PUBLICATION_CACHE_CAPACITY) result_cache_.pop_front();
}

bool IndicatorManager::key_matches(const PublicationKey& key, const KeyProbe& probe) const noexcept {
    if (probe.token == nullptr || key.current_bar != probe.current_bar || !key.token || *key.token != *probe.token) {
        return false;
    }
    const std::size_t rows = probe.table ? probe.table->size() : 0;
    if (key.rows != rows || !key.indicators || key.indicators->size() != indicators_.size()) return false;
    if (key.changed_from != (probe.table ? annotated_changed_from(*probe.table) : std::nullopt)) return false;
    if (rows > 0) {
        const core::CandleSeries& table = *probe.table;
        const std::size_t last = rows - 1;
        const LastRow row{table.times()[last], table.opens()[last], table.highs()[last], table.lows()[last],
                          table.closes()[last]};
        if (!key.last_row || !(*key.last_row == row)) return false;
    }
    return signatures_match(*key.indicators);
}

bool IndicatorManager::signatures_match(const IndicatorSignatures& signatures) const noexcept {
    if (signatures.size() != indicators_.size()) return false;
    for (std::size_t i = 0; i < indicators_.size(); ++i) {
        const BaseIndicator& indicator = *indicators_[i];
        const IndicatorSignature& entry = signatures[i];
        if (entry.indicator_id != indicator.indicator_id() || entry.indicator_type != indicator.indicator_type() ||
            entry.visible != indicator.visible() ||
            !settings_unchanged(entry.settings, entry.settings_as_stored, indicator.settings())) {
            return false;
        }
    }
    return true;
}

std::shared_ptr<const core::Json> IndicatorManager::shared_token(const core::Json& token) {
    if (!last_token_ || *last_token_ != token) last_token_ = std::make_shared<const core::Json>(token);
    return last_token_;
}

IndicatorManager::PublicationKey IndicatorManager::make_key(const KeyProbe& probe) {
    PublicationKey key;
    key.token = shared_token(*probe.token);
    key.current_bar = probe.current_bar;
    if (probe.table != nullptr) {
        const core::CandleSeries& table = *probe.table;
        key.rows = table.size();
        key.changed_from = annotated_changed_from(table);
        if (!table.empty()) {
            const std::size_t last = table.size() - 1;
            key.last_row = LastRow{table.times()[last], table.opens()[last], table.highs()[last],
                                   table.lows()[last], table.closes()[last]};
        }
    }
    // A replay step changes the rows, not the list: the last key's signatures still hold.
    if (last_key_ && last_key_->indicators && signatures_match(*last_key_->indicators)) {
        key.indicators = last_key_->indicators;
        return key;
    }
    auto signatures = std::make_shared<IndicatorSignatures>();
    signatures->reserve(indicators_.size());
    for (const auto& indicator : indicators_) {
        signatures->push_back(IndicatorSignature{indicator->indicator_id(), std::string(indicator->indicator_type()),
                                                 settings_signature(indicator->settings()), indicator->settings(),
                                                 indicator->visible()});
    }
    key.indicators = std::move(signatures);
    return key;
}

IndicatorDataList IndicatorManager::build_indicator_data(const core::CandleSeries* table, std::int64_t current_bar) {
    auto records = std::make_shared<std::vector<IndicatorData>>();
    if (table == nullptr || table->empty() || current_bar <= 0) return records;
    const std::size_t end = std::min(static_cast<std::size_t>(current_bar), table->size());
    TableSource source;
    if (const core::Json* token = lineage_token(*table)) {
        source.is_lineage = true;
        source.token = shared_token(*token);
    } else {
        source.serial = table->serial();
    }
    records->reserve(indicators_.size());
    const std::optional<std::int64_t> changed_from = annotated_changed_from(*table);
    for (const auto& indicator : indicators_) {
        if (!drag_profiling()) {
            records->push_back(build_one(*indicator, *table, source, end));
        } else {
            diagnostics_->drag_count("indicator_data_builds", 1);
            const double started = diagnostics_->monotonic_ms();
            records->push_back(build_one(*indicator, *table, source, end));
            diagnostics_->drag_timing("indicator_data_build", diagnostics_->monotonic_ms() - started);
        }
        if (tracing()) {
            core::Json fields = core::Json::object();
            fields["indicator_type"] = std::string(indicator->indicator_type());
            fields["display_name"] = indicator->display_name();
            fields["input_rows"] = end;
            fields["update_mode"] = changed_from && *changed_from != 0 ? "incremental" : "full_or_cached";
            diagnostics_->trace("INDICATOR_UPDATE", fields, IndicatorTraceOptions{});
        }
    }
    return records;
}

IndicatorData IndicatorManager::build_one(BaseIndicator& indicator, const core::CandleSeries& table,
                                          const TableSource& source, std::size_t end) {
    const std::optional<std::string_view> status = storage::indicator_volume_status(indicator.indicator_type(), table);
    OutputList status_outputs;
    const OutputList* outputs = nullptr;
    if (status) {
        status_outputs.emplace_back(
            "main", std::make_shared<const IndicatorSeries>(table.size(), std::numeric_limits<double>::quiet_NaN()));
        outputs = &status_outputs;
    } else {
        outputs = &calculate_outputs(indicator, table, source, end);
    }
    const bool timed = large_candle_run();
    const double materialize_started = timed ? diagnostics_->monotonic_ms() : 0.0;
    materialize_outputs(indicator, *outputs, source, annotated_changed_from(table), end);
    const PublishedOutputs& materialized = published_scratch_;
    if (timed) {
        diagnostics_->large_candle_segment("indicator_result_construction_ms",
                                           diagnostics_->monotonic_ms() - materialize_started);
    }
    const RecordShape& shape = record_shape(indicator, status, materialized);
    IndicatorData data = shape.record;
    if (!materialized.empty()) data.values = materialized.front().second;
    for (std::size_t i = 0; i < materialized.size(); ++i) data.series[i].values = materialized[i].second;
    for (std::size_t i = 0; i < shape.band_outputs.size(); ++i) {
        data.bands[i].upper = materialized[shape.band_outputs[i].first].second;
        data.bands[i].lower = materialized[shape.band_outputs[i].second].second;
    }
    return data;
}

const IndicatorManager::RecordShape& IndicatorManager::record_shape(const BaseIndicator& indicator,
                                                                    const std::optional<std::string_view>& status,
                                                                    const PublishedOutputs& outputs) {
    const auto found = record_shapes_.find(indicator.indicator_id());
    if (found != record_shapes_.end()) {
        const RecordShape& shape = found->second;
        const bool same_keys = std::equal(shape.output_keys.begin(), shape.output_keys.end(), outputs.begin(),
                                          outputs.end(), [](const std::string& key, const auto& output) {
                                              return key == output.first;
                                          });
        if (same_keys && shape.visible == indicator.visible() && shape.status == status &&
            shape.name == indicator.name() &&
            settings_unchanged(shape.settings, shape.settings_as_stored, indicator.settings())) {
            return shape;
        }
    }
    RecordShape shape;
    shape.name = indicator.name();
    shape.settings = settings_signature(indicator.settings());
    shape.settings_as_stored = indicator.settings();
    shape.visible = indicator.visible();
    if (status) shape.status = std::string(*status);
    shape.output_keys.reserve(outputs.size());
    for (const auto& output : outputs) shape.output_keys.push_back(output.first);

    IndicatorData& data = shape.record;
    data.indicator_id = indicator.indicator_id();
    data.indicator_type = std::string(indicator.indicator_type());
    data.name = indicator.display_name();
    data.pane_type = std::string(indicator.pane_type());
    data.color = indicator.color();
    data.width = indicator.width();
    data.style = indicator.style();
    data.visible = indicator.visible();
    IndicatorPublicationConstants constants = publication_constants(data.indicator_type);
    data.reference_levels = std::move(constants.reference_levels);
    data.fixed_range = constants.fixed_range;
    const std::vector<OutputOffset> offsets = indicator.output_offsets();
    const ovt_engine::IndicatorValues no_values;
    data.series.reserve(outputs.size());
    for (const auto& output : outputs) data.series.push_back(series_of(indicator, output.first, no_values, offsets));
    auto position_of = [&](const std::string& key) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            if (outputs[i].first == key) return i;
        }
        return std::nullopt;
    };
    const core::Json& settings = indicator.settings();
    for (const auto& [upper_key, lower_key] : indicator.band_pairs()) {
        const std::optional<std::size_t> upper = position_of(upper_key);
        const std::optional<std::size_t> lower = position_of(lower_key);
        if (!upper || !lower) continue;
        IndicatorBandData band;
        band.output_key = upper_key + "_" + lower_key + "_cloud";
        band.logical_offset = offset_of(offsets, upper_key);
        if (const core::Json* color = find_setting(settings, "cloud_bullish_color")) {
            band.bullish_color = setting_text(*color);
        }
        if (const core::Json* color = find_setting(settings, "cloud_bearish_color")) {
            band.bearish_color = setting_text(*color);
        }
        if (const core::Json* opacity = find_setting(settings, "cloud_opacity")) {
            band.opacity = setting_to_double(*opacity).value_or(0.18);
        }
        if (const core::Json* visible = find_setting(settings, "cloud_visible")) band.visible = setting_truth(*visible);
        data.bands.push_back(std::move(band));
        shape.band_outputs.emplace_back(*upper, *lower);
    }
    if (status) data.status_message = std::string(*status);
    return record_shapes_.insert_or_assign(indicator.indicator_id(), std::move(shape)).first->second;
}

const IndicatorManager::OutputList& IndicatorManager::calculate_outputs(BaseIndicator& indicator,
                                                                        const core::CandleSeries& table,
                                                                        const TableSource& source,
                                                                        std::size_t end) {
    const std::optional<std::int64_t> changed_from = annotated_changed_from(table);
    const bool annotated = table.attribute(CHANGED_FROM_ATTRIBUTE) != nullptr;
    auto record = calculations_.find(indicator.indicator_id());
    const bool same_input = record != calculations_.end() && record->second.source == source &&
                            settings_unchanged(record->second.settings, record->second.settings_as_stored,
                                               indicator.settings());
    if (same_input && !annotated && !record->second.outputs.empty()) {
        ++metrics_.calculation_cache_reuses;
        return record->second.outputs;
    }
    // Our handles go before the calculator runs: a tail update may then extend its memo where it
    // lies instead of copying every stored row. Whatever happens, the record is written anew below.
    OutputList outputs;
    if (record != calculations_.end()) {
        record->second.outputs.clear();
        outputs.swap(record->second.outputs);  // its room is reused below
    }
    indicator.set_diagnostics(diagnostics_);
    IndicatorResult result;
    if (same_input && changed_from && *changed_from > 0 &&
        static_cast<std::uint64_t>(*changed_from) <= table.size() && indicator.has_update_incremental()) {
        result = indicator.update_incremental(table, *changed_from);
        ++metrics_.incremental_calculations;
    } else {
        if (indicator.has_calculate_outputs()) {
            result = indicator.calculate_outputs(table);
        } else {
            result = indicator.calculate(table);
        }
        ++metrics_.full_calculations;
    }
    if (const auto* series = std::get_if<SeriesHandle>(&result)) {
        outputs.emplace_back("main", *series);
    } else if (const auto* map = std::get_if<OutputsHandle>(&result); map && *map) {
        outputs.reserve((*map)->size());
        for (const std::string& key : (*map)->keys()) outputs.emplace_back(key, output_handle(*map, key));
    }
    CalculationRecord& stored = record != calculations_.end() ? record->second : calculations_[indicator.indicator_id()];
    if (!same_input) {  // an equal source and settings are what the record holds already
        stored.source = source;
        stored.settings = settings_signature(indicator.settings());
        stored.settings_as_stored = indicator.settings();
        // Values published for other settings hold nothing this calculation can keep.
        if (const auto published = materialized_.find(indicator.indicator_id()); published != materialized_.end()) {
            published->second.clear();
        }
    }
    stored.outputs = std::move(outputs);
    if (tracing()) {
        core::Json fields = core::Json::object();
        fields["indicator_type"] = std::string(indicator.indicator_type());
        fields["display_name"] = indicator.display_name();
        fields["input_rows"] = end;
        fields["changed_from"] = changed_from.value_or(-1);
        fields["output_count"] = stored.outputs.size();
        diagnostics_->trace("INDICATOR_CALCULATION", fields, IndicatorTraceOptions{std::nullopt, true, {}});
    }
    return stored.outputs;
}

void IndicatorManager::materialize_outputs(const BaseIndicator& indicator, const OutputList& outputs,
                                           const TableSource& source, std::optional<std::int64_t> changed_from,
                                           std::size_t end) {
    MaterializedOutputs& previous = materialized_[indicator.indicator_id()];
    MaterializedOutputs& current = materialized_scratch_;
    current.clear();
    current.reserve(outputs.size());
    PublishedOutputs& result = published_scratch_;
    result.clear();
    result.reserve(outputs.size());
    std::size_t call_rebuilt = 0;
    std::size_t call_reused = 0;
    for (const auto& [key, series] : outputs) {
        const std::size_t rows = series ? std::min(end, series->size()) : 0;
        const std::span<const double> values = series ? std::span<const double>(*series) : std::span<const double>();
        const MaterializedOutput* entry = nullptr;
        for (const auto& [previous_key, output] : previous) {
            if (previous_key == key && output.source == source) {
                entry = &output;
                break;
            }
        }
        ovt_engine::IndicatorValues published;
        std::size_t rebuilt = 0;
        std::size_t reused = 0;
        if (entry != nullptr && entry->revision == indicator.in_place_revision() &&
            entry->series.lock() == series && rows == entry->published.size()) {
            published = entry->published;
            reused = rows;
        } else {
            // A known output grows from its previous publication; a new one is built whole.
            std::int64_t start = 0;
            if (entry != nullptr) {
                start = static_cast<std::int64_t>(std::min(entry->published.size(), rows));
                if (changed_from && *changed_from < start) start = *changed_from;
            }
            static const ovt_engine::IndicatorValues NO_VALUES;
            ovt_engine::IndicatorValues::Successor update =
                (entry != nullptr ? entry->published : NO_VALUES)
                    .finite_successor(values, start, static_cast<std::int64_t>(rows));
            published = std::move(update.values);
            rebuilt = update.materialized;
            reused = update.rebuild_start;
            if (entry != nullptr) {
                ++metrics_.bounded_output_updates;
            } else {
                ++metrics_.full_output_builds;
            }
        }
        metrics_.output_rows_materialized += rebuilt;
        metrics_.prefix_rows_reused += reused;
        call_rebuilt += rebuilt;
        call_reused += reused;
        current.emplace_back(key, MaterializedOutput{source, published, series, indicator.in_place_revision()});
        result.emplace_back(key, std::move(published));
    }
    previous.swap(current);  // both keep their room for the next refresh
    current.clear();
    if (tracing()) {
        core::Json fields = core::Json::object();
        fields["indicator_type"] = std::string(indicator.indicator_type());
        fields["display_name"] = indicator.display_name();
        fields["input_rows"] = end;
        fields["output_count"] = result.size();
        fields["rows_materialized"] = call_rebuilt;
        fields["prefix_rows_reused"] = call_reused;
        diagnostics_->trace("INDICATOR_MATERIALIZATION", fields, IndicatorTraceOptions{std::nullopt, true, {}});
    }
}

}  // namespace tav::indicators
