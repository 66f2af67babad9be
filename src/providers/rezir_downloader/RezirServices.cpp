// providers/rezir_downloader/RezirServices.cpp
#include "providers/rezir_downloader/RezirServices.hpp"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>

#include "core/AsciiText.hpp"
#include "core/FailureKinds.hpp"
#include "core/IsoTime.hpp"
#include "providers/http/HttpErrors.hpp"
#include "providers/provider_sdk/AnswerRanges.hpp"

namespace tav::providers::rezir {

namespace {

//! Calls `visit` for the error and every error of its cause chain until it returns true.
template <typename Visit>
bool walk_causes(const std::exception& error, const Visit& visit) {
    if (visit(error)) {
        return true;
    }
    std::exception_ptr next;
    if (const auto* unavailable = dynamic_cast<const RezirBackendUnavailable*>(&error)) {
        next = unavailable->cause();
    } else if (const auto* url = dynamic_cast<const http::UrlError*>(&error)) {
        next = url->cause();
    }
    for (int depth = 0; next && depth < 32; ++depth) {
        try {
            std::rethrow_exception(next);
        } catch (const std::exception& cause) {
            if (visit(cause)) {
                return true;
            }
            next = nullptr;
            if (const auto* unavailable = dynamic_cast<const RezirBackendUnavailable*>(&cause)) {
                next = unavailable->cause();
            } else if (const auto* url = dynamic_cast<const http::UrlError*>(&cause)) {
                next = url->cause();
            }
        } catch (...) {
            return false;
        }
    }
    return false;
}

}  // namespace

std::string utc_now_iso_ms() {
    return core::format_iso_utc(std::chrono::time_point_cast<core::Microseconds>(std::chrono::system_clock::now()),
                                core::IsoPrecision::MILLISECONDS);
}

std::optional<int> http_status_code(const std::exception& error) {
    std::optional<int> status;
    walk_causes(error, [&](const std::exception& e) {
        if (const auto* failure = dynamic_cast<const http::HttpError*>(&e)) {
            status = failure->status();
            return true;
        }
        return false;
    });
    return status;
}

bool is_timeout_error(const std::exception& error) {
    return walk_causes(error, [](const std::exception& e) { return dynamic_cast<const core::TimeoutError*>(&e) != nullptr; });
}

std::string error_kind_name(const std::exception& error) {
    if (dynamic_cast<const RezirBackendUnavailable*>(&error) != nullptr) {
        return "RezirBackendUnavailable";
    }
    return std::string(http::failure_kind_name(error));
}

std::string describe_error(const std::exception& error) { return error_kind_name(error) + ": " + error.what(); }

std::string normalize_rezir_instrument(std::string_view symbol) {
    std::string text;
    for (const char c : core::ascii_upper(core::trim_ascii(symbol))) {
        if (c == ' ') {
            continue;
        }
        text.push_back(c == '_' ? '-' : c);
    }
    if (text.find('/') != std::string::npos) {
        std::replace(text.begin(), text.end(), '/', '-');
        return text;
    }
    if (text.find('-') != std::string::npos) {
        return text;
    }
    if (text == "GOLD") {
        return "XAU-USD";
    }
    if (text == "SILVER") {
        return "XAG-USD";
    }
    if (text.size() == 6 &&
        std::all_of(text.begin(), text.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; })) {
        return text.substr(0, 3) + "-" + text.substr(3);
    }
    return text;
}

RezirInstrument rezir_instrument_from_json(const core::Json& payload, const std::string& requested) {
    RezirInstrument record;
    const auto text_or = [&](std::string_view key, const std::string& fallback) {
        const core::Json* value = core::find_key(payload, key);
        return value != nullptr && value->is_string() && !value->get<std::string>().empty() ? value->get<std::string>()
                                                                                             : fallback;
    };
    record.code = text_or("code", requested);
    record.name = text_or("name", requested);
    record.default_timezone = text_or("defaultTimezone", "UTC");
    const auto refuse = [] { throw core::ValueError("REZIR instrument details are out of range."); };
    if (const core::Json* pip = core::find_key(payload, "pipValue"); pip != nullptr && pip->is_number() &&
                                                                     pip->get<double>() != 0.0) {
        if (!answer_price_in_range(pip->get<double>())) {
            refuse();
        }
        record.pip_value = pip->get<double>();
    }
    if (const core::Json* scale = core::find_key(payload, "priceScale"); scale != nullptr && scale->is_number()) {
        // Compared as a double first: a cast of a huge or fractional number to int is undefined.
        const double digits = scale->get<double>();
        if (!(digits >= 0.0 && digits <= 18.0) || digits != std::floor(digits)) {
            refuse();
        }
        record.price_scale = static_cast<int>(digits);
    }
    if (const core::Json* histories = core::find_key(payload, "histories"); histories != nullptr && histories->is_array()) {
        for (const auto& item : *histories) {
            const core::Json* period = core::find_key(item, "period");
            const core::Json* from = core::find_key(item, "from");
            if (period == nullptr || !period->is_string() || from == nullptr || !from->is_number()) {
                continue;
            }
            // A first available time in milliseconds, within the calendar.
            const double ms = from->get<double>();
            if (!(ms >= static_cast<double>(EARLIEST_ANSWER_SECONDS) * 1000.0 &&
                  ms <= static_cast<double>(LATEST_ANSWER_SECONDS) * 1000.0)) {
                refuse();
            }
            const auto name = period->get<std::string>();
            if (name == "DAY" || name == "HOUR" || name == "TICK" || name == "MINUTE") {
                record.histories[name] = from->is_number_integer() ? from->get<long long>()
                                                                   : static_cast<long long>(ms);
            }
        }
    }
    record.raw = payload.is_object() ? payload : core::Json::object();
    return record;
}

InstrumentService::InstrumentService(RezirHttpSession& session, MetadataCache* cache)
    : session_(session), cache_(cache != nullptr ? cache : &own_cache_) {}

core::Json InstrumentService::instruments() {
    if (auto cached = cache_->get("instruments")) {
        return std::any_cast<core::Json>(*cached);
    }
    auto answer = session_.get_json("/instruments").first;
    cache_->set("instruments", answer);
    return answer;
}

RezirInstrument InstrumentService::instrument(std::string_view symbol) {
    const std::string code = normalize_rezir_instrument(symbol);
    const std::string key = "instrument:" + code;
    if (auto cached = cache_->get(key)) {
        return std::any_cast<RezirInstrument>(*cached);
    }
    auto record = rezir_instrument_from_json(session_.get_json("/instruments/" + code).first, code);
    cache_->set(key, record);
    return record;
}

TickService::TickService(RezirHttpSession& session, ResponseDecoder decoder, RetryPolicy retry_policy,
                         RateLimiter* rate_limiter, RequestObserver request_observer)
    : session_(session),
      decoder_(decoder),
      retry_policy_(std::move(retry_policy)),
      rate_limiter_(rate_limiter),
      observer_(std::move(request_observer)) {}

RezirAnswer TickService::request(const std::string& path, const core::CancellationToken* stop) {
    using Clock = std::chrono::steady_clock;
    std::exception_ptr last_error;
    std::string last_text;
    for (int attempt = 1; attempt <= retry_policy_.max_attempts(); ++attempt) {
        if (attempt > 1 && stop != nullptr && stop->is_cancelled()) {
            break;
        }
        const auto started = Clock::now();
        const std::string started_at = utc_now_iso_ms();
        if (observer_) {
            observer_(core::Json{{"event", "request_started"}, {"path", path}, {"attempt", attempt},
                                 {"started_at", started_at}});
        }
        const auto completed = [&](core::Json extra) {
            if (!observer_) {
                return;
            }
            core::Json event{{"event", "request_completed"},
                             {"path", path},
                             {"attempt", attempt},
                             {"started_at", started_at},
                             {"completed_at", utc_now_iso_ms()},
                             {"elapsed_seconds", std::chrono::duration<double>(Clock::now() - started).count()}};
            for (auto& [key, value] : extra.items()) {
                event[key] = value;
            }
            observer_(event);
        };
        try {
            if (rate_limiter_ != nullptr) {
                rate_limiter_->wait(stop);
            }
            auto [payload, bytes] = session_.get_json(path);
            completed(core::Json{{"status", "success"}, {"bytes", static_cast<long long>(bytes)}});
            return RezirAnswer{std::move(payload), static_cast<long long>(bytes), attempt};
        } catch (const std::exception& failure) {
            last_error = std::current_exception();
            last_text = failure.what();
            const auto status = http_status_code(failure);
            completed(core::Json{{"status", "failed"},
                                 {"bytes", 0},
                                 {"status_code", status ? core::Json(*status) : core::Json(nullptr)},
                                 {"timeout", is_timeout_error(failure)},
                                 {"error", describe_error(failure)}});
            if (!retry_policy_.should_retry(attempt, failure)) {
                break;
            }
            if (!interruptible_sleep(retry_policy_.delay_seconds(attempt), stop)) {
                break;
            }
        }
    }
    throw RezirBackendUnavailable("REZIR request failed for " + path + ": " + last_text, last_error);
}

TickFetch TickService::fetch(const RezirChunkJob& job, const core::CancellationToken* stop) {
    auto answer = request(job.path, stop);
    return TickFetch{decoder_.decode_ticks(answer.payload), answer.bytes, answer.attempt};
}

CandleFetch CandleService::fetch_candles(const RezirChunkJob& job, const core::CancellationToken* stop) {
    auto answer = request(job.path, stop);
    return CandleFetch{decoder_.decode_candles(answer.payload), answer.bytes, answer.attempt};
}

}  // namespace tav::providers::rezir
