// instruments/ReplayDataCapabilities.hpp
//
// What one dataset can feed to a replay: which replay modes, which prices, and
// whether its volume means anything. Stored inside every replay instrument
// context and on its own in saved simulations, so the dictionary form is a
// file format; reading it is lenient about missing keys because forms written
// before volume semantics existed must still load.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"
#include "core/Json.hpp"
#include "storage/VolumeCapability.hpp"

namespace tav::instruments {

//! The shape of the replayable records.
enum class ReplayDataMode { BID_ASK_TICK, TRADE_TICK, OHLCV_BAR };

}  // namespace tav::instruments

namespace tav::core {

template <>
struct EnumText<instruments::ReplayDataMode> {
    static constexpr std::string_view TYPE_NAME = "ReplayDataMode";
    static constexpr std::array<std::pair<instruments::ReplayDataMode, std::string_view>, 3> VALUES{{
        {instruments::ReplayDataMode::BID_ASK_TICK, "bid_ask_tick"},
        {instruments::ReplayDataMode::TRADE_TICK, "trade_tick"},
        {instruments::ReplayDataMode::OHLCV_BAR, "ohlcv_bar"},
    }};
};

}  // namespace tav::core

namespace tav::instruments {

//! Note of a volume capability rebuilt from a bare "volume" flag of an older form or record.
inline constexpr std::string_view LEGACY_VOLUME_FLAG_NOTE = "Legacy volume capability retained with unknown provenance.";

//! Volume of unknown provenance kept from data that predates declared semantics:
//! derived activity from the "volume" field, quality unknown, no unit.
[[nodiscard]] storage::VolumeCapability legacy_volume_capability(std::string_view note);

struct ReplayDataCapabilities {
    ReplayDataCapabilities(ReplayDataMode mode_, bool tick_replay_, bool bar_replay_, bool bid_ask_, bool last_price_,
                           bool volume_,
                           storage::VolumeSemantics volume_semantics_ = storage::VolumeSemantics::UNAVAILABLE,
                           std::optional<std::string> volume_source_field_ = std::nullopt,
                           storage::VolumeQuality volume_quality_ = storage::VolumeQuality::UNKNOWN,
                           std::optional<std::string> volume_unit_ = std::nullopt, std::string volume_note_ = {},
                           bool volume_semantics_declared_ = false)
        : mode(mode_),
          tick_replay(tick_replay_),
          bar_replay(bar_replay_),
          bid_ask(bid_ask_),
          last_price(last_price_),
          volume(volume_),
          volume_semantics(volume_semantics_),
          volume_source_field(std::move(volume_source_field_)),
          volume_quality(volume_quality_),
          volume_unit(std::move(volume_unit_)),
          volume_note(std::move(volume_note_)),
          volume_semantics_declared(volume_semantics_declared_) {}

    //! The capabilities with the five volume fields taken from `capability`.
    [[nodiscard]] static ReplayDataCapabilities with_volume(ReplayDataMode mode, bool tick_replay, bool bar_replay,
                                                            bool bid_ask, bool last_price,
                                                            const storage::VolumeCapability& capability,
                                                            bool volume_semantics_declared);

    ReplayDataMode mode;
    bool tick_replay;  //!< can feed Tick Replay
    bool bar_replay;   //!< can feed Candle Replay
    bool bid_ask;      //!< bid and ask prices exist
    bool last_price;   //!< a last or closing price exists
    bool volume;       //!< volume is usable
    storage::VolumeSemantics volume_semantics = storage::VolumeSemantics::UNAVAILABLE;
    std::optional<std::string> volume_source_field;
    storage::VolumeQuality volume_quality = storage::VolumeQuality::UNKNOWN;
    std::optional<std::string> volume_unit;
    std::string volume_note;
    bool volume_semantics_declared = false;  //!< the source declared the semantics

    //! The five volume fields; semantics "unavailable" whenever `volume` is false.
    [[nodiscard]] storage::VolumeCapability volume_capability() const;

    //! "mode", the five flags, the volume capability's six keys, "volume_semantics_declared".
    [[nodiscard]] core::Json to_dict() const;
    //! Reads any form (anything but an object counts as empty). Throws core::ValueError
    //! "'{text}' is not a valid ReplayDataMode" for an unknown mode.
    [[nodiscard]] static ReplayDataCapabilities from_dict(const core::Json& form);

    bool operator==(const ReplayDataCapabilities&) const = default;
};

}  // namespace tav::instruments
