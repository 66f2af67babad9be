// providers/zerodha/ZerodhaProviderDescription.hpp
//
// What the Zerodha Kite Connect provider tells the Historical Data Manager
// about itself: the credential fields of the broker connection dialog and the
// descriptor whose limits drive provider choice, window cutting and pacing.
//
// Only the API key and API secret are shown; the callback address is filled
// with the loopback default, and the access token is a session value that
// lives in memory only and is never remembered.
#pragma once

#include <string>
#include <string_view>

#include "providers/provider_sdk/ProviderCredentialSpec.hpp"
#include "providers/provider_sdk/ProviderDescriptor.hpp"
#include "providers/zerodha/ZerodhaKiteBrokerAdapter.hpp"

namespace tav::providers::zerodha {

//! The redirect address the user registers for their Kite Connect application.
inline constexpr std::string_view ZERODHA_REDIRECT_URL = "http://127.0.0.1:8765/callback";
//! `login_url` is the adapter's login-page setting.
[[nodiscard]] ProviderCredentialSpec zerodha_credential_spec(std::string_view login_url = DEFAULT_KITE_LOGIN_URL);

//! The Indian market descriptor made concrete for Kite Connect: available,
//! adapter-backed, 30-day windows of at most 10,000 bars, paced at 0.34 s.
[[nodiscard]] ProviderDescriptor zerodha_descriptor();

}  // namespace tav::providers::zerodha
