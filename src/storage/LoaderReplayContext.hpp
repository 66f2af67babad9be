// storage/LoaderReplayContext.hpp
//
// What the candle loader needs of a dataset's replay instrument context. The
// context itself belongs to the instruments layer, which sits above storage,
// so the loader sees it through this port; the instruments layer adapts its
// context to it (instruments/repository_context_bridge.hpp).
#pragma once

#include <optional>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "storage/VolumeCapability.hpp"

namespace tav::storage {

class LoaderReplayContext {
public:
    virtual ~LoaderReplayContext() = default;

    //! The UTC instant of a wall-clock time in the context's zone. May throw
    //! the context's own error (an unknown zone); the loader passes it on.
    [[nodiscard]] virtual core::UtcTime canonical_timestamp(core::LocalTime naive) const = 0;
    //! The context's volume capability when its source declared the semantics
    //! or the capability is available; nothing lets the loader infer one.
    [[nodiscard]] virtual std::optional<VolumeCapability> declared_volume_capability() const = 0;
    //! The context's dictionary form, attached to loaded tables.
    [[nodiscard]] virtual core::Json to_dict() const = 0;
};

}  // namespace tav::storage
