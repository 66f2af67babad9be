// instruments/ConversionTempNames.cpp
#include "instruments/ConversionTempNames.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "core/Uuid.hpp"

namespace tav::instruments {

core::TempNameScheme conversion_temp_name(std::string label, std::string destination_name) {
    auto namer = [label](const std::filesystem::path& destination) {
        return destination.parent_path() / ("." + label + "." + core::random_uuid4() + ".tmp");
    };
    // The hidden unique names of the atomic publish, with the label where the destination's name goes.
    auto reader = [label = std::move(label), destination_name = std::move(destination_name),
                   unique = core::temp_names::hidden_unique()](std::string_view name)
        -> std::optional<core::TempFileOrigin> {
        const std::optional<core::TempFileOrigin> origin = unique.origin_of(name);
        if (!origin || origin->destination != label) {
            return std::nullopt;
        }
        return core::TempFileOrigin{destination_name, std::nullopt};
    };
    return {std::move(namer), std::move(reader)};
}

}  // namespace tav::instruments
