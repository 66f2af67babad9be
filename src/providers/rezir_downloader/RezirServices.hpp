// providers/rezir_downloader/RezirServices.hpp
//
// The request side of the Rezir client: planned request jobs, instrument
// metadata, the mapping of user symbols to Rezir instrument codes, and the
// request loop of the tick and candle services, which paces every attempt,
// reports it to an observer (on the requesting thread) and retries failures
// with the policy's back-off until the request gives up with
// RezirBackendUnavailable.
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/Cancellation.hpp"
#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "providers/rezir_downloader/RezirHttpSession.hpp"
#include "providers/rezir_downloader/RezirRequestControls.hpp"
#include "providers/rezir_downloader/RezirResponseDecoder.hpp"

namespace tav::providers::rezir {

//! One planned request.
struct RezirChunkJob {
    int index = 0;
    std::string interval;  //!< "tick", "minute", "hour" or "day"
    std::string instrument;
    core::UtcTime start;
    core::UtcTime end;  //!< exclusive
    std::string path;
    std::string cache_key;  //!< always the path
};

struct RezirInstrument {
    std::string code;
    std::string name;
    double pip_value = 0.0001;
    int price_scale = 5;
    std::string default_timezone = "UTC";
    //! "DAY", "HOUR", "TICK" or "MINUTE" to the first available time.
    std::map<std::string, long long> histories;
    core::Json raw = core::Json::object();
};

//! A request that failed on every attempt, or one refused after cancellation.
class RezirBackendUnavailable : public core::Error {
public:
    explicit RezirBackendUnavailable(const std::string& message, std::exception_ptr cause = nullptr)
        : core::Error(message), cause_(std::move(cause)) {}
    [[nodiscard]] const std::exception_ptr& cause() const noexcept { return cause_; }

private:
    std::exception_ptr cause_;
};

//! The status of the first HTTP status failure in the error's cause chain.
[[nodiscard]] std::optional<int> http_status_code(const std::exception& error);
//! True when the error or any error of its cause chain is a time-out.
[[nodiscard]] bool is_timeout_error(const std::exception& error);
//! The error kind's name: "RezirBackendUnavailable", "URLError", "HTTPError", "ValueError"...
[[nodiscard]] std::string error_kind_name(const std::exception& error);
//! "{kind}: {text}".
[[nodiscard]] std::string describe_error(const std::exception& error);

//! The current UTC time as ISO 8601 text with milliseconds, as request events carry it.
[[nodiscard]] std::string utc_now_iso_ms();

//! User symbol to Rezir instrument code: "eur/usd", "EUR_USD" and "eurusd"
//! give "EUR-USD", "gold" gives "XAU-USD", index codes stay as they are.
[[nodiscard]] std::string normalize_rezir_instrument(std::string_view symbol);

//! The record of an instrument answer; `requested` fills what it lacks. A pip
//! value, price scale or first history time out of range fails with ValueError
//! "REZIR instrument details are out of range.".
[[nodiscard]] RezirInstrument rezir_instrument_from_json(const core::Json& payload, const std::string& requested);

class InstrumentService {
public:
    explicit InstrumentService(RezirHttpSession& session, MetadataCache* cache = nullptr);
    //! The "/instruments" answer, cached under "instruments".
    [[nodiscard]] core::Json instruments();
    //! One instrument's metadata, cached under "instrument:{code}".
    [[nodiscard]] RezirInstrument instrument(std::string_view symbol);

private:
    RezirHttpSession& session_;
    MetadataCache own_cache_;
    MetadataCache* cache_;
};

//! Receives every request event: "request_started" and "request_completed" mappings.
using RequestObserver = std::function<void(const core::Json& event)>;

//! What a successful request brought: the JSON answer, its body bytes and the attempt that succeeded.
struct RezirAnswer {
    core::Json payload;
    long long bytes = 0;
    int attempt = 1;
};

struct TickFetch {
    RezirTickTable ticks;
    long long bytes = 0;
    int attempt = 1;
};

struct CandleFetch {
    RezirCandleTable candles;
    long long bytes = 0;
    int attempt = 1;
};

class TickService {
public:
    TickService(RezirHttpSession& session, ResponseDecoder decoder = {}, RetryPolicy retry_policy = RetryPolicy(),
                RateLimiter* rate_limiter = nullptr, RequestObserver request_observer = {});
    virtual ~TickService() = default;

    //! The request loop over `job.path`, then the decoded ticks. `stop` (may be
    //! null) ends pacing and back-off waits early and lets no further attempt start.
    [[nodiscard]] TickFetch fetch(const RezirChunkJob& job, const core::CancellationToken* stop = nullptr);
    //! The request loop alone.
    [[nodiscard]] RezirAnswer request(const std::string& path, const core::CancellationToken* stop = nullptr);

    [[nodiscard]] const RetryPolicy& retry_policy() const noexcept { return retry_policy_; }

protected:
    RezirHttpSession& session_;
    ResponseDecoder decoder_;

private:
    RetryPolicy retry_policy_;
    RateLimiter* rate_limiter_;
    RequestObserver observer_;
};

class CandleService : public TickService {
public:
    using TickService::TickService;
    [[nodiscard]] CandleFetch fetch_candles(const RezirChunkJob& job, const core::CancellationToken* stop = nullptr);
};

}  // namespace tav::providers::rezir
