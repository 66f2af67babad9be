// instruments/contract_specifications.hpp
//
// The built-in contract specifications, one per way of counting a position.
// Each reads the facts an instrument declares in its contract metadata
// ("contract_size", "contract_precision", tick and pip values, ...) and falls
// back to the contract every dataset without such facts has always been
// traded with. A key counts as declared when it exists, whatever its value, so
// a declared but null "contract_size" is refused rather than replaced.
#pragma once

#include <string_view>

#include "core/Json.hpp"
#include "instruments/ContractSpecification.hpp"

namespace tav::instruments {

// Every factory throws core::ValueError for a declared "contract_size" that is
// no decimal number and the construction errors of ContractSpecification.
// `metadata` is the instrument's contract metadata (a JSON object; anything
// else counts as empty).

//! "FOREX_STANDARD_LOT": base units, "contract_size" else 100000, two decimals.
[[nodiscard]] ContractSpecification forex_contract_specification(std::string_view symbol = {},
                                                                 std::string_view currency = {},
                                                                 const core::Json& metadata = core::Json::object());
//! A CFD lot named by the metadata ("contract_specification_id", else "CFD_LOT"),
//! counted in its "contract_unit" (units when that names no unit), "contract_size"
//! else 1, "contract_precision" (2 when missing, null, empty or the number 0).
[[nodiscard]] ContractSpecification cfd_lot_contract_specification(std::string_view symbol = {},
                                                                   std::string_view currency = {},
                                                                   const core::Json& metadata = core::Json::object());
//! "SHARE_1X": shares, "contract_size" else 1, whole.
[[nodiscard]] ContractSpecification share_contract_specification(std::string_view symbol = {},
                                                                 std::string_view currency = {},
                                                                 const core::Json& metadata = core::Json::object());
//! A futures contract ("contract_specification_id", else "FUTURES_CONTRACT"),
//! "contract_size" else 1, "contract_precision" (0 when missing, null or empty).
[[nodiscard]] ContractSpecification futures_contract_specification(std::string_view symbol = {},
                                                                   std::string_view currency = {},
                                                                   const core::Json& metadata = core::Json::object());
//! "CRYPTO_COIN_1X": coins, "contract_size" else 1, eight decimals.
[[nodiscard]] ContractSpecification crypto_contract_specification(std::string_view symbol = {},
                                                                  std::string_view currency = {},
                                                                  const core::Json& metadata = core::Json::object());
//! "UNIT_1X": units, "contract_size" else 1, whole.
[[nodiscard]] ContractSpecification unit_contract_specification(std::string_view symbol = {},
                                                                std::string_view currency = {},
                                                                const core::Json& metadata = core::Json::object());

}  // namespace tav::instruments
