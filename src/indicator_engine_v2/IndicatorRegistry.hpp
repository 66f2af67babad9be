// indicator_engine_v2/IndicatorRegistry.hpp
//
// Definitions by registry key (namespace ":" type), one per key, in insertion order.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "indicator_engine_v2/IndicatorDefinition.hpp"

namespace tav::indicator_engine_v2 {

class IndicatorRegistry {
public:
    //! ValueError "Indicator already registered: {key}" when the key is taken; nothing changes then.
    void register_definition(IndicatorDefinition definition);
    //! Stores the definition whether or not its key was taken (a replaced one keeps its place).
    void replace(IndicatorDefinition definition);
    //! KeyError "Indicator not registered: {key}" when missing. A type holding
    //! ":" is the whole key and `namespace_name` is ignored.
    [[nodiscard]] const IndicatorDefinition& get(std::string_view indicator_type,
                                                 std::string_view namespace_name = "ovt") const;
    [[nodiscard]] const IndicatorDefinition* maybe_get(std::string_view indicator_type,
                                                       std::string_view namespace_name = "ovt") const noexcept;
    //! Every definition, ordered by registry key.
    [[nodiscard]] std::vector<IndicatorDefinition> catalogue() const;
    //! The bare types, sorted; a type of two namespaces appears twice.
    [[nodiscard]] std::vector<std::string> types() const;
    [[nodiscard]] std::vector<std::string> qualified_types() const;
    //! Registers each in turn; the first duplicate fails and the earlier ones stay.
    void register_many(std::vector<IndicatorDefinition> definitions);
    [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }

private:
    std::vector<std::pair<std::string, IndicatorDefinition>> entries_;
};

}  // namespace tav::indicator_engine_v2
