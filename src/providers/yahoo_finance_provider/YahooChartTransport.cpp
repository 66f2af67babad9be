// providers/yahoo_finance_provider/YahooChartTransport.cpp

#include "providers/yahoo_finance_provider/YahooChartTransport.hpp"

#include <chrono>
#include <cmath>
#include <map>
#include <utility>

#include "core/Errors.hpp"
#include "providers/provider_sdk/AnswerRanges.hpp"
#include "providers/yahoo_finance_provider/YahooFinanceErrors.hpp"
#include "providers/yahoo_finance_provider/YahooTableNormalizer.hpp"

namespace tav::providers::yahoo {

namespace {

using namespace std::chrono;

std::string percent_encoded(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(HEX[byte >> 4U]);
            out.push_back(HEX[byte & 0x0FU]);
        }
    }
    return out;
}

//! Epoch seconds of a bound; a bound without a zone is Kolkata wall-clock time.
std::int64_t epoch_seconds(storage::RecordTimestamp bound) {
    return floor<seconds>(indian_instant(bound)).time_since_epoch().count();
}

const core::Json& member(const core::Json& object, std::string_view key) {
    static const core::Json NONE;
    const core::Json* value = core::find_key(object, key);
    return value != nullptr ? *value : NONE;
}

//! The first element of a list member, or null.
const core::Json& first_of(const core::Json& object, std::string_view key) {
    static const core::Json NONE;
    const core::Json& list = member(object, key);
    return list.is_array() && !list.empty() ? list.front() : NONE;
}

//! Event values by bar time: dividends' amount, splits' numerator / denominator.
std::map<std::int64_t, double> events_of(const core::Json& events, bool splits) {
    std::map<std::int64_t, double> values;
    if (!events.is_object()) {
        return values;
    }
    for (const auto& [key, event] : events.items()) {
        const auto time = core::optional_int(event, "date");
        if (!time) {
            continue;
        }
        if (splits) {
            const auto numerator = core::optional_double(event, "numerator");
            const auto denominator = core::optional_double(event, "denominator");
            if (numerator && denominator && *denominator != 0.0) {
                values[*time] = *numerator / *denominator;
            }
        } else if (const auto amount = core::optional_double(event, "amount")) {
            values[*time] = *amount;
        }
    }
    return values;
}

}  // namespace

YahooChartTransport::YahooChartTransport(std::string base_url, std::string ca_file)
    : base_url_(std::move(base_url)), ca_file_(std::move(ca_file)) {
    while (!base_url_.empty() && base_url_.back() == '/') {
        base_url_.pop_back();
    }
}

std::optional<YahooChartTable> YahooChartTransport::download(const std::string& symbol, storage::RecordTimestamp start,
                                                             storage::RecordTimestamp end, const std::string& interval,
                                                             bool /*auto_adjust*/, bool actions,
                                                             double timeout_seconds) {
    if (base_url_.empty()) {
        throw YahooDependencyUnavailable(
            "Yahoo Finance support is unavailable because no Yahoo Finance chart service address is configured.");
    }
    const std::int64_t last = epoch_seconds(end);
    http::HttpRequest request;
    request.url = base_url_ + "/v8/finance/chart/" + percent_encoded(symbol) +
                  "?period1=" + std::to_string(epoch_seconds(start)) + "&period2=" + std::to_string(last + 1) +
                  "&interval=" + percent_encoded(interval) + "&includePrePost=false" +
                  (actions ? "&events=div%2Csplits" : "");
    const auto timeout = milliseconds{static_cast<std::int64_t>(std::llround(timeout_seconds * 1000.0))};
    request.connect_timeout = timeout;
    request.read_timeout = timeout;
    request.ca_file = ca_file_;
    request.headers.push_back({"Accept", "application/json"});

    http::HttpResponse response;
    {
        const std::scoped_lock lock(mutex_);
        response = session_.perform(request);
    }
    // A redirect is refused, so the request never reaches another host.
    if (response.status >= 300 && response.status < 400) {
        throw YahooProviderError("Yahoo Finance answered with a redirect, which is not followed.",
                                 "provider_unavailable", response.status);
    }
    http::raise_for_status(request.url, response);
    return chart_table_from_json(core::parse_json(response.body), actions, last);
}

std::optional<YahooChartTable> chart_table_from_json(const core::Json& answer, bool actions, std::int64_t last) {
    const core::Json& chart = member(answer, "chart");
    if (!chart.is_object()) {
        throw core::ValueError("Yahoo chart answer has no chart object.");
    }
    if (const core::Json& error = member(chart, "error"); error.is_object()) {
        throw YahooProviderError(core::optional_string(error, "description").value_or("Yahoo chart request failed."));
    }
    const core::Json& result = first_of(chart, "result");
    const core::Json& times = member(result, "timestamp");
    if (!times.is_array() || times.empty()) {
        return std::nullopt;
    }
    const core::Json& indicators = member(result, "indicators");
    const core::Json& quote = first_of(indicators, "quote");
    const core::Json& adjusted = member(first_of(indicators, "adjclose"), "adjclose");
    const auto dividends = events_of(member(member(result, "events"), "dividends"), false);
    const auto splits = events_of(member(member(result, "events"), "splits"), true);

    YahooChartTable table;
    std::vector<std::string_view> fields{"Open", "High", "Low", "Close", "Volume"};
    if (adjusted.is_array()) {
        fields.emplace_back("Adj Close");
    }
    if (actions) {
        fields.emplace_back("Dividends");
        fields.emplace_back("Stock Splits");
    }
    for (const auto field : fields) {
        table.column_labels.push_back({std::string(field)});
    }
    table.columns.resize(fields.size());
    table.index.emplace();
    const auto cell = [](const core::Json& list, std::size_t row) -> core::Json {
        return list.is_array() && row < list.size() ? list[row] : core::Json(nullptr);
    };
    for (std::size_t row = 0; row < times.size(); ++row) {
        if (!times[row].is_number_integer()) {
            throw core::ValueError("Yahoo chart answer has a bar time that is not a number.");
        }
        if (times[row].is_number_unsigned() &&
            times[row].get<std::uint64_t>() > static_cast<std::uint64_t>(LATEST_ANSWER_SECONDS)) {
            throw core::ValueError("Yahoo chart answer has a bar time out of range.");
        }
        const auto time = times[row].get<std::int64_t>();
        if (time < EARLIEST_ANSWER_SECONDS || time > LATEST_ANSWER_SECONDS) {
            throw core::ValueError("Yahoo chart answer has a bar time out of range.");
        }
        if (time > last) {
            continue;
        }
        table.index->push_back(storage::RecordTimestamp::aware(core::UtcTime{seconds{time}}));
        std::size_t column = 0;
        for (const char* key : {"open", "high", "low", "close", "volume"}) {
            table.columns[column++].push_back(cell(member(quote, key), row));
        }
        if (adjusted.is_array()) {
            table.columns[column++].push_back(cell(adjusted, row));
        }
        if (actions) {
            const auto dividend = dividends.find(time);
            const auto split = splits.find(time);
            table.columns[column++].push_back(dividend != dividends.end() ? dividend->second : 0.0);
            table.columns[column++].push_back(split != splits.end() ? split->second : 0.0);
        }
    }
    if (table.index->empty()) {
        return std::nullopt;
    }
    return table;
}

}  // namespace tav::providers::yahoo
