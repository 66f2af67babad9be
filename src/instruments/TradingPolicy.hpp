// instruments/TradingPolicy.hpp
//
// Which trading behaviours apply to a position once its product is chosen:
// holding overnight, selling short, hedging or netting, partial closes, order
// kinds, margin and leverage, taxes, brokerage and financing, settlement,
// expiry, automatic square-off. A policy is a versioned declaration and
// computes nothing; the cost, margin and lifecycle models read its flags.
// Equality ignores the metadata.
#pragma once

#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "instruments/TradingPolicyCapability.hpp"

namespace tav::instruments {

class TradingPolicy {
public:
    //! The id is normalised (`normalize_registry_id`); an empty version is
    //! "1.0" and an empty display name the normalised id. `metadata` must be a
    //! JSON object or null.
    explicit TradingPolicy(std::string_view policy_id, std::string_view version = {},
                           std::string_view display_name = {}, TradingPolicyCapabilities capabilities = {},
                           core::Json metadata = core::Json::object());

    //! Reads the `to_dict` form: "policy_id", "version", "display_name"
    //! (else the id), "capabilities" ("supported" and "metadata"), "metadata".
    //! Throws core::ValueError for a listed capability that names none.
    [[nodiscard]] static TradingPolicy from_dict(const core::Json& payload);

    [[nodiscard]] const std::string& policy_id() const noexcept { return policy_id_; }
    [[nodiscard]] const std::string& version() const noexcept { return version_; }
    [[nodiscard]] const std::string& display_name() const noexcept { return display_name_; }
    [[nodiscard]] const TradingPolicyCapabilities& capabilities() const noexcept { return capabilities_; }
    [[nodiscard]] const core::Json& metadata() const noexcept { return metadata_; }

    [[nodiscard]] bool supports(TradingPolicyCapability capability) const noexcept {
        return capabilities_.supports(capability);
    }
    //! A text that names no capability is not granted. Never fails.
    [[nodiscard]] bool supports(std::string_view capability) const noexcept {
        return capabilities_.supports(capability);
    }

    [[nodiscard]] bool can_hold_overnight() const noexcept { return supports(TradingPolicyCapability::OVERNIGHT); }
    [[nodiscard]] bool can_short() const noexcept { return supports(TradingPolicyCapability::SHORT_SELLING); }
    [[nodiscard]] bool can_hedge() const noexcept { return supports(TradingPolicyCapability::HEDGING); }
    [[nodiscard]] bool supports_pending() const noexcept { return supports(TradingPolicyCapability::PENDING_ORDER); }
    [[nodiscard]] bool supports_partial_close() const noexcept {
        return supports(TradingPolicyCapability::PARTIAL_CLOSE);
    }
    [[nodiscard]] bool supports_trailing_stop() const noexcept {
        return supports(TradingPolicyCapability::TRAILING_STOP);
    }
    [[nodiscard]] bool supports_margin() const noexcept { return supports(TradingPolicyCapability::MARGIN); }
    //! Leveraged (margin-funded) trading; granted by the leverage capability.
    [[nodiscard]] bool supports_fintrading() const noexcept { return supports(TradingPolicyCapability::LEVERAGE); }
    [[nodiscard]] bool supports_settlement() const noexcept { return supports(TradingPolicyCapability::SETTLEMENT); }
    [[nodiscard]] bool supports_expiry() const noexcept { return supports(TradingPolicyCapability::EXPIRY); }
    [[nodiscard]] bool supports_fractional_quantity() const noexcept {
        return supports(TradingPolicyCapability::FRACTIONAL_QUANTITY);
    }
    [[nodiscard]] bool supports_financing() const noexcept { return supports(TradingPolicyCapability::FINANCING); }
    [[nodiscard]] bool supports_taxes() const noexcept { return supports(TradingPolicyCapability::TAXES); }
    [[nodiscard]] bool supports_brokerage() const noexcept { return supports(TradingPolicyCapability::BROKERAGE); }
    [[nodiscard]] bool supports_auto_square_off() const noexcept {
        return supports(TradingPolicyCapability::AUTO_SQUARE_OFF);
    }

    //! "policy_id", "version", "display_name", "capabilities", "metadata".
    [[nodiscard]] core::Json to_dict() const;

    friend bool operator==(const TradingPolicy& a, const TradingPolicy& b) noexcept {
        return a.policy_id_ == b.policy_id_ && a.version_ == b.version_ && a.display_name_ == b.display_name_ &&
               a.capabilities_ == b.capabilities_;
    }

private:
    std::string policy_id_;
    std::string version_;
    std::string display_name_;
    TradingPolicyCapabilities capabilities_;
    core::Json metadata_;
};

}  // namespace tav::instruments
