// providers/provider_runtime/ProviderMessageRedaction.hpp
//
// Keeps credentials out of every provider text that reaches a progress line,
// an error list, a diagnostic, a message box, a log or the history. Three
// passes, in this order:
//   1. the credential's own values (4 characters or more, longest first);
//   2. credential-like key-value pairs ("api_key: x", "Password=y", ...): the
//      key stays as written, the value becomes "=[redacted]";
//   3. the query of every web address: "https://host/path?[redacted]".
// Keys must start at a word boundary (no letter, digit or "_" before them) and
// match in any letter case; two-word keys may be joined directly or by one
// "_", "-" or space. Values of 1 to 3 characters are never replaced: they
// would shred ordinary words.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "providers/provider_sdk/Secret.hpp"

namespace tav::providers {

struct ProviderCredential;

//! The three passes over `text`; `values` (may be null) are the credential's values.
[[nodiscard]] std::string redact_credentials(std::string_view text, const SecretMap* values);

//! Nothing or empty text gives "Provider operation failed.".
[[nodiscard]] std::string sanitize_provider_message(std::optional<std::string_view> message,
                                                    const ProviderCredential* credential = nullptr);
//! The failure's own text (empty stays empty).
[[nodiscard]] std::string sanitize_provider_message(const std::exception& failure,
                                                    const ProviderCredential* credential = nullptr);

}  // namespace tav::providers
