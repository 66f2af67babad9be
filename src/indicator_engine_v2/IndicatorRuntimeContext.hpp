// indicator_engine_v2/IndicatorRuntimeContext.hpp
//
// The read-only execution context a model receives. It reads like a map with
// text keys: "symbol", "timeframe", "execution_mode" and "source_revision"
// always answer the fields of those names (even when the data map holds the
// same key), every other key is looked up in the data map.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/CandleSeries.hpp"
#include "core/Json.hpp"
#include "indicator_engine_v2/SharedDataProviderCache.hpp"

namespace tav::indicator_engine_v2 {

class IndicatorOutputCache;
class IndicatorDependencyGraph;

//! A value of the data map: a plain value, or a shared candle table.
using ContextValue = std::variant<core::Json, std::shared_ptr<const core::CandleSeries>>;
//! The data map, in insertion order.
using ContextData = std::vector<std::pair<std::string, ContextValue>>;

class IndicatorRuntimeContext {
public:
    //! The caches and the graph are borrowed; they must outlive the context.
    IndicatorRuntimeContext(SourceRevision source_revision, std::string execution_mode, ContextData data,
                            SharedDataProviderCache& shared_providers, IndicatorOutputCache& output_cache,
                            IndicatorDependencyGraph& dependency_graph,
                            std::optional<std::string> symbol = std::nullopt,
                            std::optional<std::string> timeframe = std::nullopt,
                            core::Json metadata = core::Json::object());

    [[nodiscard]] const SourceRevision& source_revision() const noexcept { return source_revision_; }
    [[nodiscard]] const std::string& execution_mode() const noexcept { return execution_mode_; }
    [[nodiscard]] const ContextData& data() const noexcept { return data_; }
    [[nodiscard]] SharedDataProviderCache& shared_providers() const noexcept { return *shared_providers_; }
    [[nodiscard]] IndicatorOutputCache& output_cache() const noexcept { return *output_cache_; }
    [[nodiscard]] IndicatorDependencyGraph& dependency_graph() const noexcept { return *dependency_graph_; }
    [[nodiscard]] const std::optional<std::string>& symbol() const noexcept { return symbol_; }
    [[nodiscard]] const std::optional<std::string>& timeframe() const noexcept { return timeframe_; }
    [[nodiscard]] const core::Json& metadata() const noexcept { return metadata_; }

    //! The value under `key`; KeyError "'{key}'" when neither a field nor the data holds it.
    [[nodiscard]] ContextValue at(std::string_view key) const;
    //! The value under `key`, or `fallback`.
    [[nodiscard]] ContextValue get(std::string_view key, ContextValue fallback = core::Json()) const;
    [[nodiscard]] bool contains(std::string_view key) const noexcept;
    //! The data keys in order, then those of the four field names the data lacks.
    [[nodiscard]] std::vector<std::string> keys() const;
    [[nodiscard]] std::size_t size() const noexcept;

    //! The candle table under `key`, or nullptr when missing or not a table.
    [[nodiscard]] const core::CandleSeries* table(std::string_view key) const noexcept;
    //! The plain value under `key` (fields included), or nullptr when missing or a table.
    [[nodiscard]] const core::Json* value(std::string_view key) const noexcept;

    //! The shared value of `key` at this context's revision.
    [[nodiscard]] const std::any& get_shared(const SharedDataKey& key) const;
    //! A copy with another data map.
    [[nodiscard]] IndicatorRuntimeContext with_data(ContextData data) const;

private:
    [[nodiscard]] const ContextValue* find_data(std::string_view key) const noexcept;
    [[nodiscard]] const core::Json* find_field(std::string_view key) const noexcept;

    SourceRevision source_revision_;
    std::string execution_mode_;
    ContextData data_;
    SharedDataProviderCache* shared_providers_;
    IndicatorOutputCache* output_cache_;
    IndicatorDependencyGraph* dependency_graph_;
    std::optional<std::string> symbol_;
    std::optional<std::string> timeframe_;
    core::Json metadata_;
    // The four fields in their map form, so lookups can hand out references.
    core::Json symbol_value_;
    core::Json timeframe_value_;
    core::Json execution_mode_value_;
};

}  // namespace tav::indicator_engine_v2
