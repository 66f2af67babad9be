// instruments/AccountConversionContext.hpp
//
// A session's conversion context: fixed when the session starts, it knows the
// one route from the instrument's quote currency to the account currency and
// the stored data that prices it, and never discovers or changes data while
// the replay runs. Its manifest is saved with the simulation so that a
// restored session converts with the same data. Two forms exist: the
// internal one (FrozenSessionConversionContext) and the conversion-pack one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "instruments/CurrencyConversionResult.hpp"
#include "instruments/forex_conversion.hpp"

namespace tav::instruments {

//! What every context's manifest offers the shell.
class AccountConversionManifest {
public:
    virtual ~AccountConversionManifest() = default;

    [[nodiscard]] virtual const std::string& manifest_id() const noexcept = 0;
    [[nodiscard]] virtual const std::string& primary_symbol() const noexcept = 0;
    [[nodiscard]] virtual const std::string& account_currency() const noexcept = 0;
    //! ISO texts of the replay interval.
    [[nodiscard]] virtual const std::string& replay_start() const noexcept = 0;
    [[nodiscard]] virtual const std::string& replay_end() const noexcept = 0;
    //! The mapping saved under "forex_conversion_manifest".
    [[nodiscard]] virtual core::Json to_json() const = 0;

protected:
    AccountConversionManifest() = default;
    AccountConversionManifest(const AccountConversionManifest&) = default;
    AccountConversionManifest& operator=(const AccountConversionManifest&) = default;
};

class AccountConversionContext {
public:
    virtual ~AccountConversionContext() = default;

    [[nodiscard]] virtual const AccountConversionManifest& manifest() const noexcept = 0;

    [[nodiscard]] virtual CurrencyConversionResult resolve(
        std::string_view source_currency, std::string_view target_currency, core::UtcTimeNs replay_timestamp,
        std::string_view instrument_symbol = {}, std::string_view active_pair = {},
        const std::optional<RateValue>& active_rate = std::nullopt) = 0;

    //! Releases what the context holds; it must not be used afterwards.
    virtual void close() noexcept = 0;

protected:
    AccountConversionContext() = default;
    AccountConversionContext(const AccountConversionContext&) = delete;
    AccountConversionContext& operator=(const AccountConversionContext&) = delete;
};

}  // namespace tav::instruments
