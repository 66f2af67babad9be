// instruments/FxcpSessionManifest.hpp
//
// What a conversion-pack session committed to at its start: the route from the
// replay pair's quote currency to the account currency, the packs chosen for
// its steps and the steps the replay prices itself. Saved with the simulation
// under "forex_conversion_manifest"; its id is a digest of all of it, pack
// fingerprints included, so an edited manifest or a changed pack no longer
// matches the id it carries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Json.hpp"
#include "instruments/AccountConversionContext.hpp"
#include "instruments/ConversionPath.hpp"
#include "instruments/FxcpSegment.hpp"
#include "instruments/forex_conversion_pack.hpp"

namespace tav::instruments {

class FxcpSessionManifest : public AccountConversionManifest {
public:
    //! Fields in their stored order.
    struct Fields {
        //! "fxcpm-" followed by 24 hexadecimal digits.
        std::string manifest_id;
        std::string primary_symbol;
        std::string account_currency;
        std::string provider_id;
        std::string replay_start;
        std::string replay_end;
        ConversionPath path;
        std::vector<FxcpSegment> segments;
        std::vector<std::string> active_primary_pairs;
        std::int64_t fxcp_version = FXCP_VERSION;
        std::string causal_policy = std::string(FXCP_CAUSAL_POLICY);
    };

    explicit FxcpSessionManifest(Fields fields) : fields_(std::move(fields)) {}

    [[nodiscard]] const std::string& manifest_id() const noexcept override { return fields_.manifest_id; }
    [[nodiscard]] const std::string& primary_symbol() const noexcept override { return fields_.primary_symbol; }
    [[nodiscard]] const std::string& account_currency() const noexcept override { return fields_.account_currency; }
    [[nodiscard]] const std::string& replay_start() const noexcept override { return fields_.replay_start; }
    [[nodiscard]] const std::string& replay_end() const noexcept override { return fields_.replay_end; }
    [[nodiscard]] const std::string& provider_id() const noexcept { return fields_.provider_id; }
    [[nodiscard]] const ConversionPath& path() const noexcept { return fields_.path; }
    [[nodiscard]] const std::vector<FxcpSegment>& segments() const noexcept { return fields_.segments; }
    [[nodiscard]] const std::vector<std::string>& active_primary_pairs() const noexcept {
        return fields_.active_primary_pairs;
    }
    [[nodiscard]] std::int64_t fxcp_version() const noexcept { return fields_.fxcp_version; }
    [[nodiscard]] const std::string& causal_policy() const noexcept { return fields_.causal_policy; }
    [[nodiscard]] const Fields& fields() const noexcept { return fields_; }

    [[nodiscard]] core::Json to_json() const override;
    //! Required: manifest_id, primary_symbol (normalised), account_currency
    //! (FxcpError on a bad code), provider_id, replay_start and replay_end
    //! (times, written back as UTC ISO texts) and path. Defaults: no segments,
    //! no active pairs, fxcp_version 0, empty causal policy. A missing key
    //! raises core::KeyError, an unreadable value core::ValueError or TypeError.
    [[nodiscard]] static FxcpSessionManifest from_json(const core::Json& mapping);

    bool operator==(const FxcpSessionManifest& other) const { return to_json() == other.to_json(); }

private:
    Fields fields_;
};

}  // namespace tav::instruments
