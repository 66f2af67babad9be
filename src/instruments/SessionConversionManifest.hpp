// instruments/SessionConversionManifest.hpp
//
// The description of an internal session conversion context: the route from
// the replay pair's quote currency to the account currency, the stored
// datasets that price its steps and the steps the replay prices itself. Its
// id is a digest of everything it commits to, so an edited saved manifest no
// longer matches the id it carries.
#pragma once

#include <string>
#include <vector>

#include "core/Json.hpp"
#include "instruments/AccountConversionContext.hpp"
#include "instruments/ConversionPath.hpp"
#include "instruments/InternalConversionDataset.hpp"

namespace tav::instruments {

inline constexpr std::string_view DEFAULT_CAUSAL_POLICY =
    "tick latest<=T; candle open available at candle open timestamp";

class SessionConversionManifest : public AccountConversionManifest {
public:
    //! Fields in their stored order.
    struct Fields {
        std::string manifest_id;
        std::string account_currency;
        std::string primary_symbol;
        std::string primary_base_currency;
        std::string primary_quote_currency;
        std::string provider_id;
        std::string replay_start;
        std::string replay_end;
        ConversionPath path;
        std::vector<InternalConversionDataset> datasets;
        std::vector<std::string> active_primary_pairs;
        std::string causal_policy = std::string(DEFAULT_CAUSAL_POLICY);
        int max_hops = MAX_CONVERSION_HOPS;
    };

    explicit SessionConversionManifest(Fields fields) : fields_(std::move(fields)) {}

    [[nodiscard]] const std::string& manifest_id() const noexcept override { return fields_.manifest_id; }
    [[nodiscard]] const std::string& primary_symbol() const noexcept override { return fields_.primary_symbol; }
    [[nodiscard]] const std::string& account_currency() const noexcept override { return fields_.account_currency; }
    [[nodiscard]] const std::string& replay_start() const noexcept override { return fields_.replay_start; }
    [[nodiscard]] const std::string& replay_end() const noexcept override { return fields_.replay_end; }
    [[nodiscard]] const std::string& primary_base_currency() const noexcept { return fields_.primary_base_currency; }
    [[nodiscard]] const std::string& primary_quote_currency() const noexcept {
        return fields_.primary_quote_currency;
    }
    [[nodiscard]] const std::string& provider_id() const noexcept { return fields_.provider_id; }
    [[nodiscard]] const ConversionPath& path() const noexcept { return fields_.path; }
    [[nodiscard]] const std::vector<InternalConversionDataset>& datasets() const noexcept { return fields_.datasets; }
    [[nodiscard]] const std::vector<std::string>& active_primary_pairs() const noexcept {
        return fields_.active_primary_pairs;
    }
    [[nodiscard]] const std::string& causal_policy() const noexcept { return fields_.causal_policy; }
    [[nodiscard]] int max_hops() const noexcept { return fields_.max_hops; }
    [[nodiscard]] const Fields& fields() const noexcept { return fields_; }

    [[nodiscard]] core::Json to_json() const override;
    //! Codes and pairs validated (ConversionContextError), times normalised to
    //! UTC ISO text; a malformed shape raises core::ValueError or TypeError.
    //! `max_hops` missing or 0 reads as 3.
    [[nodiscard]] static SessionConversionManifest from_json(const core::Json& mapping);

    bool operator==(const SessionConversionManifest& other) const { return to_json() == other.to_json(); }

private:
    Fields fields_;
};

}  // namespace tav::instruments
