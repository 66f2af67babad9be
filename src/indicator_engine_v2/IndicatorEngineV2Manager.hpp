// indicator_engine_v2/IndicatorEngineV2Manager.hpp
//
// Owns one set of version-2 indicator instances: creates and removes them,
// changes their visibility, enabled flag and settings, runs their calculation
// through the runtime, hands out their visible primitives, and saves the
// configurations (never the outputs) after every change. GUI thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "indicator_engine_v2/CalculationEngine.hpp"
#include "indicator_engine_v2/IndicatorDependencyGraph.hpp"
#include "indicator_engine_v2/IndicatorRegistry.hpp"
#include "indicator_engine_v2/IndicatorRuntime.hpp"
#include "indicator_engine_v2/IndicatorV2Persistence.hpp"
#include "indicator_engine_v2/SharedDataProviderCache.hpp"

namespace tav::indicator_engine_v2 {

class IndicatorEngineV2Manager {
public:
    //! Without persistence nothing is loaded or saved; with it, the temporary
    //! files of saves a killed process left are removed. A given output cache
    //! is borrowed and must outlive the manager; otherwise the manager owns one.
    explicit IndicatorEngineV2Manager(IndicatorRegistry registry,
                                      std::optional<IndicatorV2Persistence> persistence = std::nullopt,
                                      IndicatorOutputCache* output_cache = nullptr);
    IndicatorEngineV2Manager(const IndicatorEngineV2Manager&) = delete;
    IndicatorEngineV2Manager& operator=(const IndicatorEngineV2Manager&) = delete;

    //! KeyError from the registry for an unknown type; ValueError "Indicator has
    //! no V2 factory yet: {type}"; TypeError "Factory for {type} did not return
    //! IndicatorBaseModel". Nothing is added or saved on failure.
    IndicatorConfig create(const std::string& indicator_type, const std::string& namespace_name = "ovt",
                           const SettingValue& settings = SettingValue::object(), bool visible = true,
                           bool enabled = true, std::optional<std::string> pane_id = std::nullopt);
    //! Removing an identifier twice fails with the lifecycle's destroyed -> destroyed error.
    void remove(const std::string& indicator_id);
    //! KeyError "Unknown indicator: {id}" for an identifier the manager does not hold.
    void set_visible(const std::string& indicator_id, bool visible);
    void set_enabled(const std::string& indicator_id, bool enabled);
    //! Merges `settings` into the instance's (present keys keep their place),
    //! resets the model and drops its cached outputs.
    void update_settings(const std::string& indicator_id, const SettingValue& settings);

    //! Runs a historical build for a full rebuild, else a replay update; the
    //! caller publishes with `publish_visible()`.
    CalculationResult calculate(const SourceRevision& source_revision, ContextData context,
                                const DirtyInputSet& dirty_inputs);
    [[nodiscard]] std::vector<PublishedIndicatorOutput> publish_visible() const;
    [[nodiscard]] std::vector<IndicatorConfig> configs() const { return configs_; }
    //! The configuration of `indicator_id`, or nullptr.
    [[nodiscard]] const IndicatorConfig* find_config(std::string_view indicator_id) const noexcept;
    [[nodiscard]] IndicatorBaseModel* model(std::string_view indicator_id) const noexcept;
    //! Replaces the configurations by the file's and rebuilds the models; does not save.
    void load();

    [[nodiscard]] const IndicatorRegistry& registry() const noexcept { return registry_; }
    [[nodiscard]] const std::optional<IndicatorV2Persistence>& persistence() const noexcept { return persistence_; }
    [[nodiscard]] IndicatorOutputCache& output_cache() const noexcept { return *output_cache_; }
    [[nodiscard]] SharedDataProviderCache& shared_providers() noexcept { return shared_providers_; }
    [[nodiscard]] IndicatorDependencyGraph& dependency_graph() noexcept { return dependency_graph_; }
    [[nodiscard]] const IndicatorRuntimeScheduler& scheduler() const noexcept { return scheduler_; }
    [[nodiscard]] IndicatorRuntime& runtime() noexcept { return runtime_; }
    [[nodiscard]] const IndicatorRuntime& runtime() const noexcept { return runtime_; }

private:
    [[nodiscard]] std::size_t index_of(std::string_view indicator_id) const;
    //! Copies the changed configuration into its place, hands it to the model, saves.
    void replace_config(std::size_t index, IndicatorConfig config);
    void save() const;
    [[nodiscard]] std::unique_ptr<IndicatorBaseModel> build_model(const IndicatorDefinition& definition,
                                                                  const IndicatorConfig& config) const;

    IndicatorRegistry registry_;
    std::optional<IndicatorV2Persistence> persistence_;
    std::unique_ptr<IndicatorOutputCache> owned_cache_;
    IndicatorOutputCache* output_cache_;
    CalculationEngine calculation_engine_;
    IndicatorDependencyGraph dependency_graph_;
    IndicatorPublicationLayer publication_layer_;
    SharedDataProviderCache shared_providers_;
    IndicatorRuntimeScheduler scheduler_;
    IndicatorRuntime runtime_;
    std::vector<IndicatorConfig> configs_;
    std::vector<std::pair<std::string, std::unique_ptr<IndicatorBaseModel>>> models_;
    ModelList calculation_order_;  // reused between calculations
};

}  // namespace tav::indicator_engine_v2
