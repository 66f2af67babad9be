#include "storage/TimeValue.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "core/IsoTime.hpp"

namespace tav::storage {

namespace {

using namespace std::chrono;

struct Fields {
    int year;
    unsigned month, day, hour, minute, second;
    long long micros;
};

Fields fields_of(core::LocalTime local) {
    const auto [day_count, since_midnight] = core::split_day(local.time_since_epoch());
    const year_month_day ymd{local_days{day_count}};
    const auto secs = floor<seconds>(since_midnight);
    const auto s = static_cast<unsigned>(secs.count());
    return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
            s / 3600, s / 60 % 60, s % 60, (since_midnight - secs).count()};
}

// Python drops trailing zero fields from the repr: microseconds first, then seconds.
std::string datetime_args(core::LocalTime local) {
    const auto f = fields_of(local);
    std::string out = fmt::format("{}, {}, {}, {}, {}", f.year, f.month, f.day, f.hour, f.minute);
    if (f.second != 0 || f.micros != 0) {
        out += fmt::format(", {}", f.second);
    }
    if (f.micros != 0) {
        out += fmt::format(", {}", f.micros);
    }
    return out;
}

// The repr of datetime.timezone(timedelta(...)); timedelta normalises to
// whole days (possibly negative) plus non-negative seconds.
std::string offset_repr(seconds offset) {
    if (offset == seconds{0}) {
        return "datetime.timezone.utc";
    }
    const auto total = offset.count();
    const auto day_count = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
    const auto rest = total - day_count * 86400;
    if (day_count == 0) {
        return fmt::format("datetime.timezone(datetime.timedelta(seconds={}))", rest);
    }
    if (rest == 0) {
        return fmt::format("datetime.timezone(datetime.timedelta(days={}))", day_count);
    }
    return fmt::format("datetime.timezone(datetime.timedelta(days={}, seconds={}))", day_count, rest);
}

// Python's float repr: the shortest round-trip digits, positional for
// exponents -4..15, scientific otherwise, and always a ".0" on whole numbers.
std::string float_repr(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    char buffer[64];
    const auto sci_end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    const std::string_view sci(buffer, static_cast<std::size_t>(sci_end - buffer));
    const auto e = sci.find('e');
    const int exponent = std::atoi(sci.data() + e + 1);
    if (exponent < -4 || exponent >= 16) {
        return std::string(sci);
    }
    const auto fixed_end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
    std::string out(buffer, static_cast<std::size_t>(fixed_end - buffer));
    if (out.find('.') == std::string::npos) {
        out += ".0";
    }
    return out;
}

}  // namespace

std::string repr_text(std::string_view text) {
    const bool has_single = text.find('\'') != std::string_view::npos;
    const bool has_double = text.find('"') != std::string_view::npos;
    const char quote = has_single && !has_double ? '"' : '\'';
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back(quote);
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == quote || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", u);
            out += escaped;
        } else {
            out.push_back(c);
        }
    }
    out.push_back(quote);
    return out;
}

std::string repr_naive(core::LocalTime local) {
    return "datetime.datetime(" + datetime_args(local) + ")";
}

std::string TimeValue::repr() const {
    struct Visitor {
        std::string operator()(std::monostate) const { return "None"; }
        std::string operator()(const std::string& text) const { return repr_text(text); }
        std::string operator()(const Date& day) const {
            return fmt::format("datetime.date({}, {}, {})", static_cast<int>(day.year()),
                               static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
        }
        std::string operator()(core::LocalTime local) const { return repr_naive(local); }
        std::string operator()(core::UtcTime instant) const {
            return "datetime.datetime(" + datetime_args(core::LocalTime{instant.time_since_epoch()}) +
                   ", tzinfo=datetime.timezone.utc)";
        }
        std::string operator()(core::UtcTimeNs instant) const {
            // The table form: nanoseconds are shown only when there are any.
            const auto us = floor<microseconds>(instant);
            const auto extra_ns = (instant - us).count();
            char text[core::ISO_TEXT_CAPACITY];
            const auto n = core::write_iso_naive(text, core::LocalTime{us.time_since_epoch()},
                                                 extra_ns != 0 ? core::IsoPrecision::MICROSECONDS
                                                               : core::IsoPrecision::AUTO,
                                                 ' ');
            std::string out = "Timestamp('";
            out.append(text, n);
            if (extra_ns != 0) {
                out += fmt::format("{:03}", extra_ns);
            }
            out += "+0000', tz='UTC')";
            return out;
        }
        std::string operator()(const OffsetDateTime& value) const {
            return "datetime.datetime(" + datetime_args(value.local) + ", tzinfo=" + offset_repr(value.utc_offset) +
                   ")";
        }
        std::string operator()(std::int64_t number) const { return std::to_string(number); }
        std::string operator()(double number) const { return float_repr(number); }
    };
    return std::visit(Visitor{}, value_);
}

std::string_view TimeValue::type_name() const noexcept {
    struct Visitor {
        std::string_view operator()(std::monostate) const { return "NoneType"; }
        std::string_view operator()(const std::string&) const { return "str"; }
        std::string_view operator()(const Date&) const { return "date"; }
        std::string_view operator()(core::LocalTime) const { return "datetime"; }
        std::string_view operator()(core::UtcTime) const { return "datetime"; }
        std::string_view operator()(core::UtcTimeNs) const { return "Timestamp"; }
        std::string_view operator()(const OffsetDateTime&) const { return "datetime"; }
        std::string_view operator()(std::int64_t) const { return "int"; }
        std::string_view operator()(double) const { return "float"; }
    };
    return std::visit(Visitor{}, value_);
}

}  // namespace tav::storage
