// indicators/BaseIndicator.cpp
#include "indicators/BaseIndicator.hpp"

#include <algorithm>

#include "core/Errors.hpp"
#include "core/Uuid.hpp"
#include "indicators/result_storage.hpp"
#include "indicators/setting_values.hpp"

namespace tav::indicators {

std::string new_indicator_id() {
    std::string id = core::random_uuid4();
    id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
    return id;
}

core::Json BaseIndicator::settings_object(core::Json settings) {
    if (settings.is_null()) return core::Json::object();
    if (!settings.is_object()) {
        throw core::TypeError("indicator settings must be a mapping, not " + std::string(settings.type_name()));
    }
    return settings;
}

BaseIndicator::BaseIndicator(const IndicatorClassInfo& class_info, std::string name, core::Json settings,
                             bool visible, std::optional<std::string> indicator_id)
    : class_info_(class_info),
      indicator_id_(indicator_id && !indicator_id->empty() ? std::move(*indicator_id) : new_indicator_id()),
      name_(std::move(name)),
      settings_(settings_object(std::move(settings))),
      visible_(visible) {
    seed_setting(settings_, "period", class_info_.default_period);
    seed_setting(settings_, "color", std::string(class_info_.default_color));
    seed_setting(settings_, "width", 2);
    seed_setting(settings_, "style", "solid");
}

BaseIndicator::RestoreArguments BaseIndicator::restore_arguments(const core::Json& config) {
    RestoreArguments arguments;
    if (const core::Json* settings = core::find_key(config, "settings"); settings != nullptr && settings->is_object()) {
        arguments.settings = *settings;
    }
    for (const char* key : {"period", "color", "width", "style"}) {
        if (const core::Json* value = core::find_key(config, key)) arguments.settings[key] = *value;
    }
    const core::Json* visible = core::find_key(config, "visible");
    arguments.visible = visible == nullptr || setting_truth(*visible);
    if (const core::Json* id = core::find_key(config, "id"); id != nullptr && !id->is_null()) {
        std::string text = setting_text(*id);
        if (!text.empty()) arguments.indicator_id = std::move(text);
    }
    return arguments;
}

void BaseIndicator::update_settings(const core::Json& changes) {
    if (!changes.is_null() && !changes.is_object()) {
        throw core::TypeError("indicator settings must be a mapping, not " + std::string(changes.type_name()));
    }
    if (changes.is_object()) {
        for (const auto& [key, value] : changes.items()) settings_[key] = value;
    }
    clear_cache();
}

int BaseIndicator::period() const {
    return setting_to_int_at_least(find_setting(settings_, "period"), 1, class_info_.default_period);
}

std::string BaseIndicator::color() const {
    const core::Json* value = find_setting(settings_, "color");
    if (value == nullptr || value->is_null()) return std::string(class_info_.default_color);
    return setting_text(*value);
}

int BaseIndicator::width() const {
    const core::Json* value = find_setting(settings_, "width");
    const auto converted = value != nullptr ? setting_to_integer(*value) : std::nullopt;
    if (!converted) return 2;
    return static_cast<int>(std::clamp<std::int64_t>(*converted, 1, 5));
}

std::string BaseIndicator::style() const { return normalized_line_style(find_setting(settings_, "style")); }

core::Json BaseIndicator::to_config() const {
    core::Json config = core::Json::object();
    config["id"] = indicator_id_;
    config["type"] = std::string(class_info_.indicator_type);
    config["name"] = name_;
    config["period"] = period();
    config["color"] = color();
    config["width"] = width();
    config["style"] = style();
    config["visible"] = visible_;
    config["settings"] = settings_;
    return config;
}

std::string BaseIndicator::display_name() const { return name_; }

OutputsHandle BaseIndicator::calculate_outputs(const core::CandleSeries& /*table*/) {
    throw core::TypeError(name_ + " has no calculate_outputs");
}

IndicatorResult BaseIndicator::update_incremental(const core::CandleSeries& /*table*/, std::int64_t /*changed_from*/) {
    throw core::TypeError(name_ + " has no update_incremental");
}

void BaseIndicator::clear_cache() noexcept {
    cache_key_.reset();
    cached_values_ = std::monostate{};
    memo_writable_ = false;
}

void BaseIndicator::store_memo(std::optional<IndicatorCacheKey> key, IndicatorResult values) {
    cache_key_ = std::move(key);
    cached_values_ = std::move(values);
    memo_writable_ = false;
}

void BaseIndicator::store_memo(std::optional<IndicatorCacheKey> key, std::shared_ptr<IndicatorSeries> values) {
    store_memo(std::move(key), IndicatorResult(SeriesHandle(std::move(values))));
    memo_writable_ = true;
}

void BaseIndicator::store_memo(std::optional<IndicatorCacheKey> key, std::shared_ptr<IndicatorOutputs> values) {
    store_memo(std::move(key), IndicatorResult(OutputsHandle(std::move(values))));
    memo_writable_ = true;
}

const IndicatorSeries* BaseIndicator::stored_series() const noexcept {
    const auto* series = std::get_if<SeriesHandle>(&cached_values_);
    return series != nullptr ? series->get() : nullptr;
}

const IndicatorOutputs* BaseIndicator::stored_outputs() const noexcept {
    const auto* outputs = std::get_if<OutputsHandle>(&cached_values_);
    return outputs != nullptr ? outputs->get() : nullptr;
}

// The const casts are sound: a writable memo was handed over as a non-const object.
std::shared_ptr<IndicatorSeries> BaseIndicator::exclusive_series() noexcept {
    auto* series = std::get_if<SeriesHandle>(&cached_values_);
    if (!memo_writable_ || series == nullptr || !*series || series->use_count() != 1) return nullptr;
    ++in_place_revision_;
    return std::const_pointer_cast<IndicatorSeries>(*series);
}

std::shared_ptr<IndicatorOutputs> BaseIndicator::exclusive_outputs() noexcept {
    auto* outputs = std::get_if<OutputsHandle>(&cached_values_);
    if (!memo_writable_ || outputs == nullptr || !*outputs || outputs->use_count() != 1) return nullptr;
    ++in_place_revision_;
    return std::const_pointer_cast<IndicatorOutputs>(*outputs);
}

SeriesHandle BaseIndicator::cached_series() const {
    if (const auto* series = std::get_if<SeriesHandle>(&cached_values_)) return *series;
    return nullptr;
}

OutputsHandle BaseIndicator::cached_outputs() const {
    if (const auto* outputs = std::get_if<OutputsHandle>(&cached_values_)) return *outputs;
    return nullptr;
}

std::shared_ptr<IndicatorSeries> BaseIndicator::continued_result(std::size_t from, std::size_t rows,
                                                                 const IndicatorSeries* stored) {
    if (from > 0) {
        if (std::shared_ptr<IndicatorSeries> own = exclusive_series(); own && own.get() == stored) {
            continue_series(*own, from, rows);
            return own;
        }
    }
    return std::make_shared<IndicatorSeries>(continued_series(stored, from, rows));
}

std::shared_ptr<IndicatorOutputs> BaseIndicator::continued_result(std::initializer_list<std::string_view> keys,
                                                                  std::size_t from, std::size_t rows,
                                                                  const IndicatorOutputs* stored) {
    std::shared_ptr<IndicatorOutputs> own = from > 0 ? exclusive_outputs() : nullptr;
    if (own && own.get() != stored) own.reset();
    return continued_outputs(std::move(own), stored, keys, from, rows);
}

std::string BaseIndicator::name_with(std::string_view parameters) const {
    return name_ + " (" + std::string(parameters) + ")";
}

}  // namespace tav::indicators
