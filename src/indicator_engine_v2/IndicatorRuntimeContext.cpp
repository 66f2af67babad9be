// indicator_engine_v2/IndicatorRuntimeContext.cpp
#include "indicator_engine_v2/IndicatorRuntimeContext.hpp"

#include <array>

#include "core/Errors.hpp"

namespace tav::indicator_engine_v2 {

namespace {
constexpr std::array<std::string_view, 4> FIELD_KEYS{"symbol", "timeframe", "execution_mode", "source_revision"};

core::Json optional_text(const std::optional<std::string>& text) {
    return text ? core::Json(*text) : core::Json();
}
}  // namespace

IndicatorRuntimeContext::IndicatorRuntimeContext(SourceRevision source_revision, std::string execution_mode,
                                                 ContextData data, SharedDataProviderCache& shared_providers,
                                                 IndicatorOutputCache& output_cache,
                                                 IndicatorDependencyGraph& dependency_graph,
                                                 std::optional<std::string> symbol,
                                                 std::optional<std::string> timeframe, core::Json metadata)
    : source_revision_(std::move(source_revision)),
      execution_mode_(std::move(execution_mode)),
      data_(std::move(data)),
      shared_providers_(&shared_providers),
      output_cache_(&output_cache),
      dependency_graph_(&dependency_graph),
      symbol_(std::move(symbol)),
      timeframe_(std::move(timeframe)),
      metadata_(std::move(metadata)),
      symbol_value_(optional_text(symbol_)),
      timeframe_value_(optional_text(timeframe_)),
      execution_mode_value_(execution_mode_) {}

const core::Json* IndicatorRuntimeContext::find_field(std::string_view key) const noexcept {
    if (key == "symbol") return &symbol_value_;
    if (key == "timeframe") return &timeframe_value_;
    if (key == "execution_mode") return &execution_mode_value_;
    if (key == "source_revision") return &source_revision_;
    return nullptr;
}

const ContextValue* IndicatorRuntimeContext::find_data(std::string_view key) const noexcept {
    for (const auto& entry : data_) {
        if (entry.first == key) return &entry.second;
    }
    return nullptr;
}

ContextValue IndicatorRuntimeContext::at(std::string_view key) const {
    if (const core::Json* field = find_field(key)) return *field;
    if (const ContextValue* found = find_data(key)) return *found;
    throw core::KeyError("'" + std::string(key) + "'");
}

ContextValue IndicatorRuntimeContext::get(std::string_view key, ContextValue fallback) const {
    if (const core::Json* field = find_field(key)) return *field;
    if (const ContextValue* found = find_data(key)) return *found;
    return fallback;
}

bool IndicatorRuntimeContext::contains(std::string_view key) const noexcept {
    return find_field(key) != nullptr || find_data(key) != nullptr;
}

std::vector<std::string> IndicatorRuntimeContext::keys() const {
    std::vector<std::string> keys;
    keys.reserve(data_.size() + FIELD_KEYS.size());
    for (const auto& entry : data_) keys.push_back(entry.first);
    for (std::string_view field : FIELD_KEYS) {
        if (find_data(field) == nullptr) keys.emplace_back(field);
    }
    return keys;
}

std::size_t IndicatorRuntimeContext::size() const noexcept {
    std::size_t count = data_.size();
    for (std::string_view field : FIELD_KEYS) {
        if (find_data(field) == nullptr) ++count;
    }
    return count;
}

const core::CandleSeries* IndicatorRuntimeContext::table(std::string_view key) const noexcept {
    if (find_field(key) != nullptr) return nullptr;
    const ContextValue* found = find_data(key);
    if (found == nullptr) return nullptr;
    const auto* table = std::get_if<std::shared_ptr<const core::CandleSeries>>(found);
    return table == nullptr ? nullptr : table->get();
}

const core::Json* IndicatorRuntimeContext::value(std::string_view key) const noexcept {
    if (const core::Json* field = find_field(key)) return field;
    const ContextValue* found = find_data(key);
    return found == nullptr ? nullptr : std::get_if<core::Json>(found);
}

const std::any& IndicatorRuntimeContext::get_shared(const SharedDataKey& key) const {
    return shared_providers_->get(key, *this, source_revision_);
}

IndicatorRuntimeContext IndicatorRuntimeContext::with_data(ContextData data) const {
    IndicatorRuntimeContext copy = *this;
    copy.data_ = std::move(data);
    return copy;
}

}  // namespace tav::indicator_engine_v2
