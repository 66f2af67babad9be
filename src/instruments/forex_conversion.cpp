// instruments/forex_conversion.cpp
#include "instruments/forex_conversion.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/Sha256.hpp"
#include "instruments/ConversionContextError.hpp"
#include "instruments/CurrencyConversionError.hpp"
#include "instruments/Instrument.hpp"

namespace tav::instruments {
namespace {

bool is_ascii_letter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char upper_ascii(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string forex_conversion_upper_trimmed(std::string_view value) {
    std::string text(core::trim_ascii(value));
    for (char& c : text) {
        c = upper_ascii(c);
    }
    return text;
}

bool is_code(std::string_view code) noexcept {
    return code.size() == 3 && is_ascii_letter(code[0]) && is_ascii_letter(code[1]) && is_ascii_letter(code[2]);
}

std::string quoted_code_message(std::string_view value) {
    return "Invalid currency code: '" + std::string(value) + "'.";
}

bool is_non_finite_text(std::string_view text) {
    std::string lowered;
    for (char c : core::trim_ascii(text)) {
        lowered.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    if (!lowered.empty() && (lowered.front() == '+' || lowered.front() == '-')) {
        lowered.erase(0, 1);
    }
    return lowered == "nan" || lowered == "snan" || lowered == "inf" || lowered == "infinity";
}

}  // namespace

std::string normalize_pair_symbol(std::string_view value) {
    std::string text;
    text.reserve(value.size());
    for (char c : core::trim_ascii(value)) {
        if (c != '/' && c != '_' && c != '-') {
            text.push_back(upper_ascii(c));
        }
    }
    return text;
}

std::string validate_currency_code(std::string_view value) {
    std::string code = forex_conversion_upper_trimmed(value);
    if (!is_code(code)) {
        throw CurrencyConversionError(quoted_code_message(value));
    }
    return code;
}

std::string require_context_currency_code(std::string_view value) {
    std::string code = forex_conversion_upper_trimmed(value);
    if (!is_code(code)) {
        throw ConversionContextError(quoted_code_message(value));
    }
    return code;
}

bool is_six_letter_pair(std::string_view pair) noexcept {
    if (pair.size() != 6) {
        return false;
    }
    for (char c : pair) {
        if (!is_ascii_letter(c)) {
            return false;
        }
    }
    return true;
}

std::string require_supported_pair(std::string_view value) {
    std::string pair = normalize_pair_symbol(value);
    if (!is_six_letter_pair(pair) || pair.compare(0, 3, pair, 3, 3) == 0) {
        throw ConversionContextError("Invalid supported Forex pair: '" + std::string(value) + "'.");
    }
    return pair;
}

core::Decimal validate_conversion_rate(const RateValue& value) {
    static constexpr const char* NOT_NUMERIC = "Conversion rate must be numeric.";
    static constexpr const char* NOT_POSITIVE = "Conversion rate must be finite and positive.";
    core::Decimal rate;
    if (const auto* exact = std::get_if<core::Decimal>(&value)) {
        rate = *exact;
    } else if (const auto* number = std::get_if<double>(&value)) {
        if (!std::isfinite(*number)) {
            throw CurrencyConversionError(NOT_POSITIVE);
        }
        rate = core::Decimal::from_double(*number);
    } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        rate = core::Decimal(*integer);
    } else {
        const auto& text = std::get<std::string>(value);
        if (is_non_finite_text(text)) {
            throw CurrencyConversionError(NOT_POSITIVE);
        }
        const auto parsed = core::Decimal::try_parse(core::trim_ascii(text));
        if (!parsed) {
            throw CurrencyConversionError(NOT_NUMERIC);
        }
        rate = *parsed;
    }
    if (rate.sign() <= 0) {
        throw CurrencyConversionError(NOT_POSITIVE);
    }
    return rate;
}

std::string conversion_iso_text(core::UtcTimeNs instant) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(instant);
    const long long fraction_ns = (instant - seconds).count();
    std::array<char, core::ISO_TEXT_CAPACITY> buffer{};
    const std::size_t length =
        core::write_iso_utc(buffer.data(), core::UtcTime{seconds}, core::IsoPrecision::SECONDS);
    // The writer ends in "+00:00"; the fraction goes before it.
    std::string text(buffer.data(), length - 6);
    if (fraction_ns != 0) {
        char digits[32];
        if (fraction_ns % 1000 == 0) {
            std::snprintf(digits, sizeof digits, ".%06lld", fraction_ns / 1000);
        } else {
            std::snprintf(digits, sizeof digits, ".%09lld", fraction_ns);
        }
        text += digits;
    }
    text += "+00:00";
    return text;
}

std::optional<core::UtcTimeNs> parse_conversion_time(std::string_view text) noexcept {
    const auto parsed = core::parse_iso_datetime(core::trim_ascii(text));
    if (!parsed) {
        return std::nullopt;
    }
    return parsed->utc_ns();
}

std::string conversion_required_at_text(core::UtcTimeNs instant) {
    std::array<char, core::ISO_TEXT_CAPACITY> buffer{};
    core::write_iso_utc(buffer.data(), core::to_utc_time(instant), core::IsoPrecision::SECONDS, ' ');
    return std::string(buffer.data(), 19) + " UTC";
}

std::string file_fingerprint(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        throw core::OsError("Cannot read file size of '" + path.string() + "': " + error.message());
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw core::OsError("Cannot open file '" + path.string() + "'.");
    }
    core::Sha256 hash;
    const std::string size_text = std::to_string(size);
    hash.update(size_text);
    std::vector<char> chunk(FINGERPRINT_CHUNK_BYTES);
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = in.gcount();
        if (got > 0) {
            hash.update(chunk.data(), static_cast<std::size_t>(got));
        }
    }
    if (in.bad()) {
        throw core::OsError("Cannot read file '" + path.string() + "'.");
    }
    return "sha256-v1:" + size_text + ":" + hash.finish_hex();
}

std::filesystem::path resolved_path(const std::filesystem::path& path) {
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    if (error) {
        absolute = path;
    }
    auto canonical = std::filesystem::weakly_canonical(absolute, error);
    if (error) {
        return absolute.lexically_normal();
    }
    return canonical;
}

std::pair<std::string, std::string> forex_pair_currencies(const Instrument& instrument) {
    const auto& metadata = instrument.contract_metadata();
    const auto entry = [&](const char* key) -> std::string {
        if (metadata.is_object()) {
            const auto it = metadata.find(key);
            if (it != metadata.end() && it->is_string()) {
                return std::string(core::trim_ascii(it->get_ref<const std::string&>()));
            }
        }
        return {};
    };
    std::string base = entry("base_currency");
    std::string quote = entry("quote_currency");
    if (quote.empty()) {
        quote = std::string(core::trim_ascii(instrument.currency()));
    }
    if (base.empty() || quote.empty()) {
        std::string symbol = normalize_pair_symbol(instrument.symbol());
        if (!is_six_letter_pair(symbol)) {
            symbol = normalize_pair_symbol(instrument.instrument_id());
        }
        if (is_six_letter_pair(symbol)) {
            if (base.empty()) {
                base = symbol.substr(0, 3);
            }
            if (quote.empty()) {
                quote = symbol.substr(3, 3);
            }
        }
    }
    return {validate_currency_code(base), validate_currency_code(quote)};
}

// --- errors ------------------------------------------------------------------

CurrencyConversionUnavailable::CurrencyConversionUnavailable(std::string_view source_currency,
                                                             std::string_view target_currency,
                                                             core::UtcTimeNs replay_timestamp,
                                                             std::string_view instrument_symbol,
                                                             std::string_view reason)
    : CurrencyConversionUnavailable(Fields{validate_currency_code(source_currency),
                                           validate_currency_code(target_currency),
                                           normalize_pair_symbol(instrument_symbol)},
                                    replay_timestamp, reason) {}

namespace {
std::string unavailable_message(const std::string& source, const std::string& target, const std::string& symbol,
                                core::UtcTimeNs at) {
    std::string message = "currency_conversion_required: Account-currency conversion unavailable. ";
    if (!symbol.empty()) {
        message += symbol + " requires ";
    }
    message += source + " \u2192 " + target + " conversion. Download historical " + source + target + " or " +
               target + source + " data covering " + conversion_required_at_text(at) +
               " and retry. No locally available observation exists at or before this replay timestamp.";
    return message;
}
}  // namespace

CurrencyConversionUnavailable::CurrencyConversionUnavailable(Fields fields, core::UtcTimeNs replay_timestamp,
                                                             std::string_view reason)
    : CurrencyConversionError(unavailable_message(fields.source_currency, fields.target_currency,
                                                  fields.instrument_symbol, replay_timestamp)),
      source_currency_(std::move(fields.source_currency)),
      target_currency_(std::move(fields.target_currency)),
      replay_timestamp_(replay_timestamp),
      instrument_symbol_(std::move(fields.instrument_symbol)),
      reason_(reason.empty() ? std::string(DEFAULT_REASON) : std::string(reason)) {}

ConversionRouteUnavailable::ConversionRouteUnavailable(std::string_view source_currency,
                                                       std::string_view target_currency)
    : ConversionRouteUnavailable(require_context_currency_code(source_currency),
                                 require_context_currency_code(target_currency), 0) {}

ConversionRouteUnavailable::ConversionRouteUnavailable(std::string source, std::string target, int)
    : ConversionContextError(
          "Unable to prepare historical account-currency conversion context for this simulation. No supported "
          "conversion route exists for " +
          source + " to " + target + "."),
      source_currency_(std::move(source)),
      target_currency_(std::move(target)) {}

}  // namespace tav::instruments
