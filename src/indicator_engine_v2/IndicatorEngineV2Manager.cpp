// indicator_engine_v2/IndicatorEngineV2Manager.cpp
#include "indicator_engine_v2/IndicatorEngineV2Manager.hpp"

#include <algorithm>

#include "core/Errors.hpp"

namespace tav::indicator_engine_v2 {

using State = IndicatorLifecycleState;

IndicatorEngineV2Manager::IndicatorEngineV2Manager(IndicatorRegistry registry,
                                                   std::optional<IndicatorV2Persistence> persistence,
                                                   IndicatorOutputCache* output_cache)
    : registry_(std::move(registry)),
      persistence_(std::move(persistence)),
      owned_cache_(output_cache == nullptr ? std::make_unique<IndicatorOutputCache>() : nullptr),
      output_cache_(output_cache == nullptr ? owned_cache_.get() : output_cache),
      calculation_engine_(*output_cache_),
      publication_layer_(*output_cache_),
      runtime_(calculation_engine_, publication_layer_) {
    if (persistence_) (void)persistence_->remove_stale_temporaries();
}

std::unique_ptr<IndicatorBaseModel> IndicatorEngineV2Manager::build_model(const IndicatorDefinition& definition,
                                                                          const IndicatorConfig& config) const {
    return definition.factory ? definition.factory(definition, config) : nullptr;
}

IndicatorConfig IndicatorEngineV2Manager::create(const std::string& indicator_type, const std::string& namespace_name,
                                                 const SettingValue& settings, bool visible, bool enabled,
                                                 std::optional<std::string> pane_id) {
    const IndicatorDefinition& definition = registry_.get(indicator_type, namespace_name);
    if (!definition.factory) throw core::ValueError("Indicator has no V2 factory yet: " + indicator_type);
    IndicatorConfig config = IndicatorConfig::create(indicator_type, namespace_name, settings, visible, enabled,
                                                     static_cast<std::int64_t>(configs_.size()), std::move(pane_id));
    std::unique_ptr<IndicatorBaseModel> model = build_model(definition, config);
    if (!model) throw core::TypeError("Factory for " + indicator_type + " did not return IndicatorBaseModel");
    configs_.push_back(config);
    runtime_.register_model(*model);
    models_.emplace_back(config.indicator_id, std::move(model));
    save();
    return config;
}

void IndicatorEngineV2Manager::remove(const std::string& indicator_id) {
    std::erase_if(configs_, [&](const IndicatorConfig& config) { return config.indicator_id == indicator_id; });
    std::erase_if(models_, [&](const auto& entry) { return entry.first == indicator_id; });
    output_cache_->remove(indicator_id);
    runtime_.destroy_model(indicator_id);
    save();
}

std::size_t IndicatorEngineV2Manager::index_of(std::string_view indicator_id) const {
    for (std::size_t i = 0; i < configs_.size(); ++i) {
        if (configs_[i].indicator_id == indicator_id) return i;
    }
    throw core::KeyError("Unknown indicator: " + std::string(indicator_id));
}

const IndicatorConfig* IndicatorEngineV2Manager::find_config(std::string_view indicator_id) const noexcept {
    for (const auto& config : configs_) {
        if (config.indicator_id == indicator_id) return &config;
    }
    return nullptr;
}

IndicatorBaseModel* IndicatorEngineV2Manager::model(std::string_view indicator_id) const noexcept {
    for (const auto& entry : models_) {
        if (entry.first == indicator_id) return entry.second.get();
    }
    return nullptr;
}

void IndicatorEngineV2Manager::replace_config(std::size_t index, IndicatorConfig config) {
    configs_[index] = config;
    if (IndicatorBaseModel* found = model(config.indicator_id)) found->set_config(std::move(config));
    save();
}

void IndicatorEngineV2Manager::set_visible(const std::string& indicator_id, bool visible) {
    const std::size_t index = index_of(indicator_id);
    IndicatorConfig changed = configs_[index];
    changed.visible = visible;
    replace_config(index, std::move(changed));
    output_cache_->set_visible(indicator_id, visible);
    auto& lifecycle = runtime_.lifecycle();
    const auto state = lifecycle.state(indicator_id);
    if (visible) {
        if (state == State::HIDDEN) lifecycle.transition(indicator_id, State::PUBLICATION_READY, "visibility_change");
    } else if (state != State::DISABLED && state != State::DESTROYED) {
        lifecycle.transition(indicator_id, State::HIDDEN, "visibility_change");
    }
}

void IndicatorEngineV2Manager::set_enabled(const std::string& indicator_id, bool enabled) {
    const std::size_t index = index_of(indicator_id);
    IndicatorConfig changed = configs_[index];
    changed.enabled = enabled;
    replace_config(index, std::move(changed));
    auto& lifecycle = runtime_.lifecycle();
    if (!enabled) {
        output_cache_->remove(indicator_id);
        lifecycle.transition(indicator_id, State::DISABLED, "disable");
    } else {
        lifecycle.transition(indicator_id, State::INITIALIZED, "enable");
    }
}

void IndicatorEngineV2Manager::update_settings(const std::string& indicator_id, const SettingValue& settings) {
    const std::size_t index = index_of(indicator_id);
    IndicatorConfig changed = configs_[index];
    if (!changed.settings.is_object()) changed.settings = SettingValue::object();
    if (settings.is_object()) {
        for (const auto& [key, value] : settings.items()) changed.settings[key] = value;
    }
    replace_config(index, std::move(changed));
    if (IndicatorBaseModel* found = model(indicator_id)) {
        found->reset_state();
        output_cache_->remove(indicator_id);
    }
}

CalculationResult IndicatorEngineV2Manager::calculate(const SourceRevision& source_revision, ContextData context,
                                                      const DirtyInputSet& dirty_inputs) {
    const IndicatorRuntimeContext runtime_context(source_revision, "manager", std::move(context), shared_providers_,
                                                  *output_cache_, dependency_graph_);
    calculation_order_.clear();
    for (const auto& entry : models_) calculation_order_.push_back(entry.second.get());
    std::stable_sort(calculation_order_.begin(), calculation_order_.end(),
                     [](const IndicatorBaseModel* a, const IndicatorBaseModel* b) {
                         return a->config().order < b->config().order;
                     });
    const IndicatorRuntimeJob job = dirty_inputs.full_rebuild
                                        ? scheduler_.historical_build()
                                        : scheduler_.replay_update(dirty_inputs.keys, dirty_inputs.changed_from);
    // The manager's callers publish separately, so the runtime is not asked to.
    IndicatorRuntimeJob quiet = job;
    quiet.publish = false;
    return runtime_.execute(calculation_order_, runtime_context, quiet).calculation;
}

std::vector<PublishedIndicatorOutput> IndicatorEngineV2Manager::publish_visible() const {
    return publication_layer_.publish_visible();
}

void IndicatorEngineV2Manager::load() {
    if (!persistence_) return;
    configs_ = persistence_->load();
    models_.clear();
    for (const auto& config : configs_) {
        const IndicatorDefinition* definition = registry_.maybe_get(config.indicator_type, config.namespace_name);
        if (definition == nullptr || !definition->factory) continue;
        std::unique_ptr<IndicatorBaseModel> built = build_model(*definition, config);
        if (!built) continue;
        runtime_.register_model(*built);
        models_.emplace_back(config.indicator_id, std::move(built));
    }
    output_cache_->clear();
}

void IndicatorEngineV2Manager::save() const {
    if (persistence_) persistence_->save(configs_);
}

}  // namespace tav::indicator_engine_v2
