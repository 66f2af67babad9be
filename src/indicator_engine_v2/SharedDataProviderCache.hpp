// indicator_engine_v2/SharedDataProviderCache.hpp
//
// Intermediate series several models read (true range, typical price, ...)
// computed once per source revision. A value stays until its key is
// invalidated or its provider replaced; nothing in this system needs earlier
// revisions dropped sooner.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Json.hpp"

namespace tav::indicator_engine_v2 {

class IndicatorRuntimeContext;

//! The opaque revision of the source data: a number or an array of values,
//! compared by value.
using SourceRevision = core::Json;

struct SharedDataKey {
    std::string name;
    //! Sorted by parameter name.
    std::vector<std::pair<std::string, core::Json>> params;

    //! Sorts the parameters by name, so any order of the same parameters gives equal keys.
    [[nodiscard]] static SharedDataKey from_name(std::string name,
                                                 std::vector<std::pair<std::string, core::Json>> parameters = {});

    bool operator==(const SharedDataKey&) const = default;
    [[nodiscard]] bool operator<(const SharedDataKey& other) const;
};

//! The twelve parameterless keys, by name: "OHLC", "VOLUME", "TYPICAL_PRICE",
//! "HL2", "HLC3", "OHLC4", "TRUE_RANGE", "ROLLING_HIGH", "ROLLING_LOW",
//! "ROLLING_MEAN", "STANDARD_DEVIATION", "DIRECTIONAL_MOVEMENT".
[[nodiscard]] const std::vector<std::pair<std::string, SharedDataKey>>& standard_shared_data_keys();
//! The standard key of that name; KeyError for another name.
[[nodiscard]] const SharedDataKey& standard_shared_data_key(std::string_view name);

class SharedDataProviderCache {
public:
    using Provider = std::function<std::any(const IndicatorRuntimeContext&)>;

    //! Replaces any provider of `key` and drops the values it had computed.
    void register_provider(const SharedDataKey& key, Provider provider);
    [[nodiscard]] bool has_provider(const SharedDataKey& key) const;
    //! The value for (key, revision), computed by the key's provider on first
    //! request. KeyError "No shared data provider: {name}" without a provider.
    [[nodiscard]] const std::any& get(const SharedDataKey& key, const IndicatorRuntimeContext& context,
                                      const SourceRevision& source_revision);
    //! Drops the stored values of `key`, or of every key; providers stay.
    void invalidate(const std::optional<SharedDataKey>& key = std::nullopt);
    [[nodiscard]] std::size_t stored_value_count() const noexcept { return values_.size(); }

private:
    struct ValueKeyLess {
        bool operator()(const std::pair<SharedDataKey, SourceRevision>& a,
                        const std::pair<SharedDataKey, SourceRevision>& b) const;
    };
    std::map<SharedDataKey, Provider> providers_;
    std::map<std::pair<SharedDataKey, SourceRevision>, std::any, ValueKeyLess> values_;
};

}  // namespace tav::indicator_engine_v2
