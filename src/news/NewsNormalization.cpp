#include "news/NewsNormalization.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <utility>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/Sha256.hpp"
#include "core/TimeZones.hpp"
#include "news/NewsText.hpp"

namespace tav::news {

namespace {

struct UnitSuffix {
    char upper;
    char lower;
    std::string_view unit;
    long long scale;
};

constexpr std::array<UnitSuffix, 4> UNIT_SUFFIXES = {{
    {'%', '%', "%", 1},
    {'K', 'k', "K", 1'000},
    {'M', 'm', "M", 1'000'000},
    {'B', 'b', "B", 1'000'000'000},
}};

// What str.split() of the feeds' original tooling splits on, the ASCII part of it.
bool is_split_space(char c) noexcept {
    return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f');
}

std::optional<int> small_integer(std::string_view text) noexcept {
    text = core::trim_ascii(text);
    if (text.empty()) {
        return std::nullopt;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.front() == '-') {
        return std::nullopt;
    }
    return value;
}

// The folded text, or `fallback` when absent or empty.
std::string folded_or(std::optional<std::string_view> value, std::string_view fallback) {
    std::string folded = value ? canonical_key(*value) : std::string();
    return folded.empty() ? std::string(fallback) : folded;
}

}  // namespace

ParsedNewsNumber parse_numeric_value(std::string_view text) {
    std::string cleaned;
    cleaned.reserve(text.size());
    for (const char c : text) {
        if (c != ',') {
            cleaned.push_back(c);
        }
    }
    std::string_view rest = core::trim_ascii(cleaned);
    ParsedNewsNumber parsed;
    long long scale = 1;
    if (!rest.empty()) {
        for (const UnitSuffix& suffix : UNIT_SUFFIXES) {
            if (rest.back() == suffix.upper || rest.back() == suffix.lower) {
                parsed.unit = std::string(suffix.unit);
                parsed.scale = suffix.scale;
                scale = suffix.scale;
                rest.remove_suffix(1);
                break;
            }
        }
    }
    if (const auto number = core::Decimal::try_parse(rest)) {
        try {
            parsed.value = *number * core::Decimal(scale);
        } catch (const core::ValueError&) {
            // Beyond the decimal range ("9E+999999K"): no number, as for any unreadable text.
            return parsed;
        }
        parsed.scale = scale;
    }
    return parsed;
}

NormalizedImpact normalize_impact(std::optional<std::string_view> impact, std::optional<std::string_view> event_type) {
    if (event_type && lower_ascii(core::trim_ascii(*event_type)) == "holiday") {
        return NormalizedImpact::HOLIDAY;
    }
    const std::string folded = impact ? canonical_key(*impact) : std::string();
    static constexpr std::array<std::pair<std::string_view, NormalizedImpact>, 9> WORDS = {{
        {"high", NormalizedImpact::HIGH},
        {"red", NormalizedImpact::HIGH},
        {"medium", NormalizedImpact::MEDIUM},
        {"orange", NormalizedImpact::MEDIUM},
        {"low", NormalizedImpact::LOW},
        {"yellow", NormalizedImpact::LOW},
        {"holiday", NormalizedImpact::HOLIDAY},
        {"non_economic", NormalizedImpact::NON_ECONOMIC},
        {"none", NormalizedImpact::NON_ECONOMIC},
    }};
    for (const auto& [word, member] : WORDS) {
        if (folded == word) {
            return member;
        }
    }
    return NormalizedImpact::UNKNOWN;
}

NewsTimeStatus normalize_time_status(std::optional<std::string_view> value) {
    const std::string folded = folded_or(value, "scheduled");
    if (folded == "allday") {
        return NewsTimeStatus::ALL_DAY;
    }
    return core::parse_enum_lenient<NewsTimeStatus>(std::string_view(folded));
}

NewsEventType normalize_event_type(std::optional<std::string_view> value) {
    return core::parse_enum_lenient<NewsEventType>(std::string_view(folded_or(value, "economic")));
}

RevisionStatus normalize_revision_status(std::optional<std::string_view> value) {
    return core::parse_enum_lenient<RevisionStatus>(std::string_view(folded_or(value, "original")));
}

ScheduledTime normalize_scheduled_time(LocalDate local_date, std::optional<std::string_view> local_time,
                                       std::string_view zone_name, NewsTimeStatus time_status) {
    if (time_status != NewsTimeStatus::SCHEDULED || !local_time || core::trim_ascii(*local_time).empty()) {
        return {std::nullopt, std::nullopt, "unknown"};
    }
    const auto [hour, minute] = parse_time(*local_time);
    if (is_malformed_zone_name(zone_name)) {
        throw core::ValueError("Invalid time zone name: " + std::string(zone_name));
    }
    const date::time_zone* zone = core::find_zone(zone_name);
    std::string confidence = "exact";
    if (zone == nullptr) {
        zone = &core::utc_zone();
        confidence = "provider_default";
    }
    const auto local = std::chrono::local_days{local_date} + std::chrono::hours{hour} + std::chrono::minutes{minute};
    // EARLIER never refuses: a gap or an overlap takes the offset in force before the change.
    const std::chrono::seconds offset = *core::local_offset(local, *zone, core::LocalTimePolicy::EARLIER);
    const auto instant = core::UtcTime{local.time_since_epoch() - offset};
    return {instant, static_cast<int>(std::chrono::floor<std::chrono::minutes>(offset).count()), confidence};
}

LocalDate parse_date(std::string_view text) {
    const auto fail = [&]() -> LocalDate { throw core::ValueError("Invalid local date: " + std::string(text)); };
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return fail();
    }
    int parts[3] = {0, 0, 0};
    const std::pair<std::size_t, std::size_t> spans[3] = {{0, 4}, {5, 2}, {8, 2}};
    for (int i = 0; i < 3; ++i) {
        const std::string_view piece = text.substr(spans[i].first, spans[i].second);
        for (const char c : piece) {
            if (c < '0' || c > '9') {
                return fail();
            }
        }
        std::from_chars(piece.data(), piece.data() + piece.size(), parts[i]);
    }
    const LocalDate date{std::chrono::year{parts[0]}, std::chrono::month{static_cast<unsigned>(parts[1])},
                         std::chrono::day{static_cast<unsigned>(parts[2])}};
    if (!date.ok() || parts[0] == 0) {
        return fail();
    }
    return date;
}

std::pair<int, int> parse_time(std::string_view text) {
    const std::string_view trimmed = core::trim_ascii(text);
    const auto fail = [&]() -> std::pair<int, int> {
        throw core::ValueError("Invalid local time: " + std::string(text));
    };
    const auto first_colon = trimmed.find(':');
    if (first_colon == std::string_view::npos) {
        return fail();
    }
    const std::string_view after = trimmed.substr(first_colon + 1);
    const auto hour = small_integer(trimmed.substr(0, first_colon));
    const auto minute = small_integer(after.substr(0, after.find(':')));
    if (!hour || !minute || *hour > 23 || *minute > 59) {
        return fail();
    }
    return {*hour, *minute};
}

bool is_malformed_zone_name(std::string_view name) noexcept {
    if (name.empty() || name.front() == '/' || name.back() == '/') {
        return true;
    }
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t slash = std::min(name.find('/', start), name.size());
        const std::string_view piece = name.substr(start, slash - start);
        if (piece.empty() || piece == "." || piece == "..") {
            return true;
        }
        start = slash + 1;
    }
    return false;
}

std::string format_date(LocalDate date) {
    std::string out;
    append_date(out, date);
    return out;
}

void append_date(std::string& out, LocalDate date) {
    const int year = static_cast<int>(date.year());
    const auto month = static_cast<unsigned>(date.month());
    const auto day = static_cast<unsigned>(date.day());
    if (year >= 0 && year <= 9999 && month <= 99 && day <= 99) {
        const auto digit = [](unsigned value) { return static_cast<char>('0' + value % 10); };
        const auto y = static_cast<unsigned>(year);
        const char text[10] = {digit(y / 1000), digit(y / 100), digit(y / 10), digit(y), '-',
                               digit(month / 10), digit(month), '-', digit(day / 10), digit(day)};
        out.append(text, sizeof text);
        return;
    }
    // Years outside 0..9999 keep their sign and every digit.
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%04d-%02u-%02u", year, month, day);
    out.append(text, static_cast<std::size_t>(length));
}

std::string canonical_key(std::string_view text) {
    std::string out = lower_ascii(core::trim_ascii(text));
    for (char& c : out) {
        if (c == ' ' || c == '-') {
            c = '_';
        }
    }
    return out;
}

std::string normalize_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending_blank = false;
    for (char c : text) {
        if (c == '-') {
            c = ' ';
        }
        if (is_split_space(c)) {
            pending_blank = !out.empty();
            continue;
        }
        if (pending_blank) {
            out.push_back(' ');
            pending_blank = false;
        }
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

std::string stable_hash(std::initializer_list<std::optional<std::string_view>> parts) {
    std::string out;
    append_stable_hash(out, parts);
    return out;
}

void append_stable_hash(std::string& out, std::initializer_list<std::optional<std::string_view>> parts) {
    core::Sha256 digest;
    bool first = true;
    for (const auto& part : parts) {
        if (!first) {
            digest.update("\x1f");
        }
        first = false;
        digest.update(part ? *part : std::string_view("None"));
    }
    // Sixteen digits: the first eight bytes of the digest.
    static constexpr char DIGITS[] = "0123456789abcdef";
    const std::array<std::uint8_t, 32> bytes = digest.finish();
    char text[16];
    for (std::size_t i = 0; i < 8; ++i) {
        text[2 * i] = DIGITS[bytes[i] >> 4];
        text[2 * i + 1] = DIGITS[bytes[i] & 15];
    }
    out.append(text, sizeof text);
}

}  // namespace tav::news
