// providers/ui/DownloadOperationTypes.hpp
//
// The values the manager's workers hand across threads in their signals: a
// progress mapping (a JSON object of display texts and numbers), the
// re-authentication request a download waits on, and the results of an
// import and of a conversion preparation.
#pragma once

#include <memory>

#include <QMetaType>

#include "core/Json.hpp"
#include "instruments/FxcpPreparationResult.hpp"
#include "providers/imports/ImportRecords.hpp"
#include "providers/market_data_library/ProviderReauthenticationRequest.hpp"

namespace tav::providers::ui {

using ReauthenticationRequestPtr = std::shared_ptr<ProviderReauthenticationRequest>;

}  // namespace tav::providers::ui

Q_DECLARE_METATYPE(tav::core::Json)
Q_DECLARE_METATYPE(tav::providers::ui::ReauthenticationRequestPtr)
Q_DECLARE_METATYPE(tav::providers::imports::ImportResult)
Q_DECLARE_METATYPE(tav::instruments::FxcpPreparationResult)
