// providers/indian_market_provider/IndianSymbolTranslator.hpp
//
// Canonical symbol ids to the names an exchange and a broker use, and the
// canonical symbol record of an Indian instrument.
//
// Without a broker adapter a small alias table covers the instruments whose
// exchange name differs from the canonical id ("NIFTY50" is "NIFTY 50");
// with one, the broker's own instrument list decides.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/MarketIdentifiers.hpp"
#include "instruments/CanonicalSymbol.hpp"

namespace tav::providers::indian {

//! The symbol side of an Indian broker adapter.
class IndianSymbolAdapter {
public:
    virtual ~IndianSymbolAdapter() = default;
    //! The broker's trading symbol for a normalised canonical id on a normalised exchange.
    [[nodiscard]] virtual std::string translate_symbol(std::string_view canonical_symbol_id,
                                                       core::ExchangeId exchange_id) = 0;
    //! The broker's request name of an exchange symbol (for example "NSE:RELIANCE").
    [[nodiscard]] virtual std::string provider_symbol(std::string_view exchange_symbol,
                                                      core::ExchangeId exchange_id) = 0;
};

//! Canonical id to exchange symbol: RELIANCE, TCS, SBIN, INFY, NIFTY50 ("NIFTY 50"),
//! BANKNIFTY ("NIFTY BANK"), SENSEX, in this order (the order search lists them in).
[[nodiscard]] const std::vector<std::pair<std::string, std::string>>& default_symbol_alias_table();
//! The table as a mapping. A fresh copy on every call.
[[nodiscard]] std::map<std::string, std::string> default_symbol_aliases();

class IndianSymbolTranslator {
public:
    //! An empty alias table means the default one; its keys are normalised, its values kept.
    explicit IndianSymbolTranslator(std::shared_ptr<IndianSymbolAdapter> adapter = nullptr,
                                    const std::map<std::string, std::string>& aliases = {});

    [[nodiscard]] const std::shared_ptr<IndianSymbolAdapter>& adapter() const noexcept { return adapter_; }
    [[nodiscard]] const std::map<std::string, std::string>& aliases() const noexcept { return aliases_; }

    //! The adapter's trading symbol, else the alias, else the normalised id.
    //! Throws as normalize_exchange does.
    [[nodiscard]] std::string exchange_symbol(std::string_view canonical_symbol_id,
                                              const core::EnumOrText<core::ExchangeId>& exchange_id =
                                                  core::ExchangeId::NSE) const;
    //! The adapter's request name of the exchange symbol, else the exchange symbol.
    [[nodiscard]] std::string provider_symbol(std::string_view canonical_symbol_id,
                                              const core::EnumOrText<core::ExchangeId>& exchange_id =
                                                  core::ExchangeId::NSE) const;

private:
    std::shared_ptr<IndianSymbolAdapter> adapter_;
    std::map<std::string, std::string> aliases_;
};

struct IndianSymbolOptions {
    core::EnumOrText<core::ExchangeId> exchange_id = core::ExchangeId::NSE;
    std::string provider_id = "indian_market";
    //! Empty: the normalised id.
    std::string provider_symbol{};
    //! Empty: the normalised id.
    std::string display_name{};
    //! None: guessed from the id (instrument_type_for_symbol).
    std::optional<core::InstrumentType> instrument_type{};
};

//! The canonical record of an Indian instrument: INR, tick 0.05, lot 1, two
//! price decimals, the exchange's calendar and one provider mapping.
//! Throws as normalize_exchange does.
[[nodiscard]] instruments::CanonicalSymbol canonical_indian_symbol(std::string_view symbol_id,
                                                                   const IndianSymbolOptions& options = {});

}  // namespace tav::providers::indian
