// providers/yahoo_finance_provider/YahooChartTransport.hpp
//
// The Yahoo transport over the providers' HTTPS session: one GET of Yahoo's
// chart service per window, its JSON answer turned into the chart table.
//
// The window end is inclusive: bars up to end + 1 s are asked for and those
// after the end dropped. Bounds are sent as UTC instants; a bound without a
// zone is Indian wall-clock time. Redirects are never followed (an answer of
// 300 or more fails) and the server's certificate is always verified; the
// only override is an explicit CA file for tests.
#pragma once

#include <mutex>
#include <string>

#include "core/Json.hpp"
#include "providers/http/HttpsSession.hpp"
#include "providers/yahoo_finance_provider/YahooChartTable.hpp"

namespace tav::providers::yahoo {

//! The address of Yahoo's chart service unless the settings name another.
inline constexpr std::string_view DEFAULT_YAHOO_CHART_BASE_URL = "https://query1.finance.yahoo.com";

class YahooChartTransport : public YahooFinanceTransport {
public:
    //! An empty base URL leaves the transport unusable: every download throws
    //! YahooDependencyUnavailable. `ca_file` empty trusts the system store.
    explicit YahooChartTransport(std::string base_url = std::string(DEFAULT_YAHOO_CHART_BASE_URL),
                                 std::string ca_file = {});

    [[nodiscard]] std::optional<YahooChartTable> download(const std::string& symbol, storage::RecordTimestamp start,
                                                          storage::RecordTimestamp end, const std::string& interval,
                                                          bool auto_adjust, bool actions,
                                                          double timeout_seconds) override;

    [[nodiscard]] const std::string& base_url() const noexcept { return base_url_; }

private:
    std::string base_url_;
    std::string ca_file_;
    std::mutex mutex_;
    http::HttpsSession session_;
};

//! The table of a chart answer, keeping bars at or before `last` (epoch
//! seconds). Nothing when the answer holds no bars. Throws core::ValueError
//! for an answer of another shape and YahooProviderError with the service's
//! own description for an answer that reports an error.
[[nodiscard]] std::optional<YahooChartTable> chart_table_from_json(const core::Json& answer, bool actions,
                                                                   std::int64_t last);

}  // namespace tav::providers::yahoo
