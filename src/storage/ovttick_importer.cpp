// storage/ovttick_importer.cpp
#include "storage/ovttick_importer.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Decimal.hpp"
#include "core/Errors.hpp"
#include "core/FileWriter.hpp"
#include "core/PublicationStepReport.hpp"
#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "core/UtcTime.hpp"
#include "storage/BlockFileReader.hpp"

namespace tav::storage {

namespace fs = std::filesystem;

namespace {

//! fsync(2) of a file or folder; OsError when it fails.
void ovttick_import_fsync_path(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
        core::throw_os_error("Could not open", path.string(), errno);
    }
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0) {
        core::throw_os_error("Could not sync", path.string(), error);
    }
}

constexpr const char* INPUT_CHANGED = "Input CSV changed between scan and write passes.";

[[noreturn]] void fail(const std::string& message) { throw OVTTICKImportError(message); }

[[noreturn]] void fail_line(std::int64_t line_number, std::string_view rest) {
    std::string message = "Line ";
    message += std::to_string(line_number);
    message += ": ";
    message += rest;
    throw OVTTICKImportError(message);
}

std::string in_quotes(std::string_view text) {
    std::string out(1, '\'');
    out += text;
    out += '\'';
    return out;
}

// ------------------------------------------------------------------ CSV rows
//
// The importer's own reader of CSV records: comma separators, double-quote
// quoting with "" for a quote inside a quoted cell, quoted cells that span
// lines, and "\n", "\r\n" or "\r" line ends. A quote only opens a quoted cell
// at the start of a cell; elsewhere it is an ordinary character, and text
// after a closing quote joins the cell. It reads the file in large blocks and
// reuses its buffers, so a row costs no allocation once the first rows have
// sized them. Kept behind this small interface (next record's cells) so that
// a shared CSV reader can take its place.
class CsvRecordReader {
public:
    static constexpr std::size_t BLOCK_SIZE = 1 << 20;

    explicit CsvRecordReader(const fs::path& path) : file_(path, 1), buffer_(BLOCK_SIZE) {}

    //! The next record's cells; empty for a blank line. False at the end.
    bool next(std::vector<std::string_view>& cells) {
        text_.clear();
        ends_.clear();
        cells.clear();
        enum class State { START_RECORD, START_FIELD, IN_FIELD, IN_QUOTED, QUOTE_IN_QUOTED };
        State state = State::START_RECORD;
        for (;;) {
            if (pos_ == end_ && !fill()) {
                if (state == State::START_RECORD) {
                    return false;
                }
                end_field();
                break;
            }
            const char c = buffer_[pos_];
            if (state == State::START_RECORD) {
                if (c == '\n' || c == '\r') {
                    consume_line_end();
                    return true;
                }
                state = State::START_FIELD;
            }
            if (state == State::START_FIELD) {
                if (c == '"') {
                    ++pos_;
                    state = State::IN_QUOTED;
                    continue;
                }
                if (c == ',') {
                    ++pos_;
                    end_field();
                    continue;
                }
                if (c == '\n' || c == '\r') {
                    consume_line_end();
                    end_field();
                    break;
                }
                state = State::IN_FIELD;
            }
            if (state == State::IN_FIELD) {
                std::size_t stop = pos_;
                while (stop < end_ && buffer_[stop] != ',' && buffer_[stop] != '\n' && buffer_[stop] != '\r') {
                    ++stop;
                }
                text_.append(buffer_.data() + pos_, stop - pos_);
                pos_ = stop;
                if (pos_ == end_) {
                    continue;
                }
                if (buffer_[pos_] == ',') {
                    ++pos_;
                    end_field();
                    state = State::START_FIELD;
                    continue;
                }
                consume_line_end();
                end_field();
                break;
            }
            if (state == State::IN_QUOTED) {
                const char* from = buffer_.data() + pos_;
                const auto* quote = static_cast<const char*>(std::memchr(from, '"', end_ - pos_));
                const std::size_t stop = quote == nullptr ? end_ : pos_ + static_cast<std::size_t>(quote - from);
                text_.append(from, stop - pos_);
                pos_ = stop;
                if (pos_ < end_) {
                    ++pos_;
                    state = State::QUOTE_IN_QUOTED;
                }
                continue;
            }
            // QUOTE_IN_QUOTED
            if (c == '"') {
                text_ += '"';
                ++pos_;
                state = State::IN_QUOTED;
            } else if (c == ',') {
                ++pos_;
                end_field();
                state = State::START_FIELD;
            } else if (c == '\n' || c == '\r') {
                consume_line_end();
                end_field();
                break;
            } else {
                state = State::IN_FIELD;
            }
        }
        std::size_t begin = 0;
        for (const std::size_t end : ends_) {
            cells.emplace_back(text_.data() + begin, end - begin);
            begin = end;
        }
        return true;
    }

private:
    void end_field() { ends_.push_back(text_.size()); }

    void consume_line_end() {
        const bool carriage_return = buffer_[pos_] == '\r';
        ++pos_;
        if (carriage_return && (pos_ < end_ || fill()) && buffer_[pos_] == '\n') {
            ++pos_;
        }
    }

    // Every byte before pos_ is consumed (copied into the record text), so the
    // buffer only ever holds unread bytes.
    bool fill() {
        if (eof_) {
            return false;
        }
        const std::size_t kept = end_ - pos_;
        std::memmove(buffer_.data(), buffer_.data() + pos_, kept);
        pos_ = 0;
        end_ = kept;
        const std::size_t got =
            file_.read_at(offset_, std::span(reinterpret_cast<std::byte*>(buffer_.data() + end_), buffer_.size() - end_));
        offset_ += got;
        end_ += got;
        if (at_start_) {
            at_start_ = false;
            if (end_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) {
                pos_ = 3;
            }
        }
        if (got == 0) {
            eof_ = true;
        }
        return pos_ < end_;
    }

    BlockFileReader file_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::uint64_t offset_ = 0;
    bool eof_ = false;
    bool at_start_ = true;
    std::string text_;
    std::vector<std::size_t> ends_;
};

// ------------------------------------------------------------- column roles

struct Role {
    std::string_view name;
    std::array<std::string_view, 5> aliases;
    std::size_t alias_count;
};

constexpr std::array<Role, 4> ROLES{{
    {"timestamp", {"timestamp", "time", "datetime", "date_time", "date time"}, 5},
    {"bid", {"bid", "bidprice", "bid_price", "bid price", ""}, 4},
    {"ask", {"ask", "askprice", "ask_price", "ask price", ""}, 4},
    {"volume", {"volume", "vol", "tickvolume", "tick_volume", "tick volume"}, 5},
}};

std::string normalize_header(std::string_view text) {
    std::string out;
    for (const char c : core::trim_ascii(text)) {
        if (c == ' ' || c == '-' || c == '_') {
            continue;
        }
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

// ------------------------------------------------------------------ numbers

constexpr unsigned __int128 pow10_u128(int exponent) noexcept {
    unsigned __int128 value = 1;
    for (int i = 0; i < exponent; ++i) {
        value *= 10;
    }
    return value;
}

constexpr unsigned __int128 INT64_POSITIVE_LIMIT = static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max());
constexpr unsigned __int128 INT64_NEGATIVE_LIMIT = INT64_POSITIVE_LIMIT + 1;

bool fits_int64(unsigned __int128 magnitude, bool negative) noexcept {
    return magnitude <= (negative ? INT64_NEGATIVE_LIMIT : INT64_POSITIVE_LIMIT);
}

std::int64_t to_int64(unsigned __int128 magnitude, bool negative) noexcept {
    const auto as_unsigned = static_cast<std::uint64_t>(magnitude);
    return negative ? static_cast<std::int64_t>(0 - as_unsigned) : static_cast<std::int64_t>(as_unsigned);
}

enum class Fixed { OK, NOT_SIMPLE, PRECISION, RANGE };

//! Plain decimal text ([sign] digits [. digits], at most 28 significant
//! digits) times 10^scale_digits, exactly, without the general decimal type.
//! Longer or exponent forms are left to the general path, which rounds the
//! product to 28 digits as the decimal arithmetic does.
Fixed parse_fixed(std::string_view text, int scale_digits, std::int64_t& out) noexcept {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    unsigned __int128 value = 0;
    int significant = 0;
    int digits = 0;
    int fraction_used = 0;
    bool dropped_non_zero = false;
    bool in_fraction = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !in_fraction) {
            in_fraction = true;
            continue;
        }
        if (c < '0' || c > '9') {
            return Fixed::NOT_SIMPLE;
        }
        ++digits;
        if (significant > 0 || c != '0') {
            if (++significant > 28) {
                return Fixed::NOT_SIMPLE;
            }
        }
        if (in_fraction) {
            if (fraction_used == scale_digits) {
                dropped_non_zero = dropped_non_zero || c != '0';
                continue;
            }
            ++fraction_used;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (digits == 0) {
        return Fixed::NOT_SIMPLE;
    }
    if (dropped_non_zero) {
        return Fixed::PRECISION;
    }
    const int exponent = scale_digits - fraction_used;
    if (value != 0 && significant - 1 + exponent >= 19) {
        return Fixed::RANGE;  // at least 10^19
    }
    value *= pow10_u128(exponent);
    if (!fits_int64(value, negative)) {
        return Fixed::RANGE;
    }
    out = to_int64(value, negative);
    return Fixed::OK;
}

enum class Whole { OK, FRACTION, RANGE };

//! The decimals a value needs: those it is written with, less trailing zeros.
int needed_decimals(const core::Decimal& value) noexcept {
    unsigned __int128 coefficient = value.coefficient();
    int decimals = value.scale();
    while (decimals > 0 && coefficient % 10 == 0) {
        coefficient /= 10;
        --decimals;
    }
    return coefficient == 0 ? 0 : decimals;
}

//! A decimal that must be a whole number within the signed 64-bit range.
Whole decimal_to_int64(const core::Decimal& value, std::int64_t& out) noexcept {
    unsigned __int128 magnitude = value.coefficient();
    const std::int32_t exponent = value.exponent();
    if (magnitude == 0) {
        out = 0;
        return Whole::OK;
    }
    if (exponent < 0) {
        if (exponent < -38) {
            return Whole::FRACTION;  // a non-zero coefficient has fewer than 39 digits
        }
        const unsigned __int128 divisor = pow10_u128(-exponent);
        if (magnitude % divisor != 0) {
            return Whole::FRACTION;
        }
        magnitude /= divisor;
    } else {
        if (exponent > 19) {
            return Whole::RANGE;
        }
        const unsigned __int128 factor = pow10_u128(exponent);
        if (magnitude > INT64_NEGATIVE_LIMIT / factor + 1) {
            return Whole::RANGE;
        }
        magnitude *= factor;
    }
    if (!fits_int64(magnitude, value.is_negative())) {
        return Whole::RANGE;
    }
    out = to_int64(magnitude, value.is_negative());
    return Whole::OK;
}

std::optional<core::Decimal> read_decimal(std::string_view cell, std::string_view name, std::int64_t line_number) {
    if (core::is_non_finite_decimal_text(cell)) {
        fail_line(line_number, std::string(name) + " must be a finite number.");
    }
    auto value = core::Decimal::try_parse(cell);
    if (!value) {
        fail_line(line_number, "invalid " + std::string(name) + " value " + in_quotes(cell) + ".");
    }
    return value;
}

[[noreturn]] void fail_precision(std::int64_t line_number, std::string_view name, std::uint64_t price_scale) {
    fail_line(line_number, std::string(name) + " has more precision than price scale " + std::to_string(price_scale) +
                               " can encode.");
}

[[noreturn]] void fail_range(std::int64_t line_number, std::string_view name) {
    fail_line(line_number, std::string(name) + " is outside signed int64 range.");
}

bool all_digits(std::string_view text) noexcept {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::int64_t now_utc_micros() {
    return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now())
        .time_since_epoch()
        .count();
}

}  // namespace

// ------------------------------------------------------------ CSVFileSignature

CSVFileSignature CSVFileSignature::of(const fs::path& path) {
    struct ::stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        core::throw_os_error("Could not inspect '" + path.string() + "'", errno);
    }
    return {static_cast<std::uint64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

// --------------------------------------------------------------- CSVTickParser

std::optional<TickCsvColumn> tick_csv_column(std::string_view header_name) {
    const std::string name = normalize_header(header_name);
    for (std::size_t r = 0; r < ROLES.size(); ++r) {
        for (std::size_t a = 0; a < ROLES[r].alias_count; ++a) {
            if (name == normalize_header(ROLES[r].aliases[a])) {
                return static_cast<TickCsvColumn>(r);
            }
        }
    }
    return std::nullopt;
}

CSVColumnMapping CSVTickParser::resolve_mapping(std::span<const std::string> header_names) const {
    if (header_names.empty()) {
        fail("CSV file is missing a header row.");
    }
    std::vector<std::string> normalized;
    normalized.reserve(header_names.size());
    for (const auto& name : header_names) {
        normalized.push_back(normalize_header(name));
    }
    // Headers that normalise alike: the later one is used.
    const auto find_role = [&](const Role& role) -> std::optional<std::size_t> {
        for (std::size_t a = 0; a < role.alias_count; ++a) {
            const std::string alias = normalize_header(role.aliases[a]);
            for (std::size_t column = normalized.size(); column-- > 0;) {
                if (normalized[column] == alias) {
                    return column;
                }
            }
        }
        return std::nullopt;
    };
    CSVColumnMapping mapping;
    std::array<std::optional<std::size_t>, 4> found;
    for (std::size_t r = 0; r < ROLES.size(); ++r) {
        found[r] = find_role(ROLES[r]);
        if (!found[r] && r < 3) {
            std::string message = "CSV is missing required column; accepted aliases: ";
            for (std::size_t a = 0; a < ROLES[r].alias_count; ++a) {
                message += a == 0 ? "" : ", ";
                message += ROLES[r].aliases[a];
            }
            fail(message);
        }
    }
    mapping.timestamp_column = *found[0];
    mapping.bid_column = *found[1];
    mapping.ask_column = *found[2];
    mapping.volume_column = found[3];
    mapping.timestamp = header_names[*found[0]];
    mapping.bid = header_names[*found[1]];
    mapping.ask = header_names[*found[2]];
    if (found[3]) {
        mapping.volume = header_names[*found[3]];
    }
    return mapping;
}

void CSVTickParser::iter_rows(const fs::path& path, const RowCallback& on_row) const {
    CsvRecordReader reader(path);
    std::vector<std::string_view> cells;
    std::vector<std::string> header;
    if (reader.next(cells)) {
        header.assign(cells.begin(), cells.end());
    }
    const CSVColumnMapping mapping = resolve_mapping(header);
    std::int64_t line_number = 2;
    while (reader.next(cells)) {
        if (cells.empty()) {
            continue;
        }
        on_row(line_number, CSVRow(cells), mapping);
        ++line_number;
    }
}

// -------------------------------------------------------------- TickNormalizer

TickNormalizer::TickNormalizer(std::uint64_t price_scale, std::string_view naive_timestamp_policy,
                               int volume_decimals)
    : price_scale_(price_scale),
      reject_naive_(naive_timestamp_policy == NAIVE_TIMESTAMP_REJECT),
      volume_decimals_(std::clamp(volume_decimals, 0, MAX_VOLUME_DECIMALS)) {
    // The scale is unsigned 64-bit by type, so "above the unsigned 64-bit
    // maximum" cannot be handed over at all.
    if (price_scale == 0) {
        fail("Price scale must be greater than zero.");
    }
    if (naive_timestamp_policy != NAIVE_TIMESTAMP_ASSUME_UTC && naive_timestamp_policy != NAIVE_TIMESTAMP_REJECT) {
        fail("Unsupported naive timestamp policy: " + in_quotes(naive_timestamp_policy) + ".");
    }
    std::uint64_t rest = price_scale;
    int digits = 0;
    while (rest % 10 == 0) {
        rest /= 10;
        ++digits;
    }
    if (rest == 1) {
        scale_digits_ = digits;
    }
}

std::int64_t TickNormalizer::timestamp_micros(std::string_view cell, std::int64_t line_number) const {
    const std::string_view value = core::trim_ascii(cell);
    if (value.empty()) {
        fail_line(line_number, "timestamp is missing.");
    }
    // Every "Z" reads as "+00:00"; a date may be written without hyphens.
    std::string_view text = value;
    std::string rewritten;
    if (text.find('Z') != std::string_view::npos) {
        for (const char c : text) {
            if (c == 'Z') {
                rewritten += "+00:00";
            } else {
                rewritten += c;
            }
        }
        text = rewritten;
    }
    std::string hyphenated;
    if (text.size() >= 8 && all_digits(text.substr(0, 8)) && (text.size() == 8 || text[8] < '0' || text[8] > '9')) {
        hyphenated.reserve(text.size() + 2);
        hyphenated.append(text.substr(0, 4)).append("-").append(text.substr(4, 2)).append("-").append(text.substr(6));
        text = hyphenated;
    }
    const auto parsed = core::parse_iso_datetime(text);
    if (!parsed) {
        fail_line(line_number, "invalid timestamp " + in_quotes(value) + ".");
    }
    if (!parsed->utc_offset && reject_naive_) {
        fail_line(line_number, "timestamp is missing timezone information.");
    }
    // Years 1 to 9999 are always within the signed 64-bit microsecond range.
    return core::epoch_us(parsed->utc_us());
}

std::int64_t TickNormalizer::scaled_price(std::string_view cell, std::string_view name,
                                          std::int64_t line_number) const {
    const std::string_view value = core::trim_ascii(cell);
    if (value.empty()) {
        fail_line(line_number, std::string(name) + " is missing.");
    }
    std::int64_t scaled = 0;
    if (scale_digits_ >= 0) {
        switch (parse_fixed(value, scale_digits_, scaled)) {
            case Fixed::OK:
                return scaled;
            case Fixed::PRECISION:
                fail_precision(line_number, name, price_scale_);
            case Fixed::RANGE:
                fail_range(line_number, name);
            case Fixed::NOT_SIMPLE:
                break;
        }
    }
    const core::Decimal price = *read_decimal(value, name, line_number);
    core::Decimal product;
    try {
        product = price * core::Decimal(price_scale_);
    } catch (const core::ValueError&) {
        fail_range(line_number, name);  // beyond the decimal exponent range: far outside int64
    }
    switch (decimal_to_int64(product, scaled)) {
        case Whole::OK:
            return scaled;
        case Whole::FRACTION:
            fail_precision(line_number, name, price_scale_);
        case Whole::RANGE:
            fail_range(line_number, name);
    }
    return scaled;
}

NormalizedTick TickNormalizer::normalize(const CSVRow& row, const CSVColumnMapping& mapping,
                                         std::int64_t line_number) const {
    NormalizedTick tick;
    tick.timestamp_micros = timestamp_micros(row.cell(mapping.timestamp_column), line_number);
    tick.bid_price = scaled_price(row.cell(mapping.bid_column), "bid", line_number);
    tick.ask_price = scaled_price(row.cell(mapping.ask_column), "ask", line_number);
    if (tick.ask_price < tick.bid_price) {
        fail_line(line_number, "ask price is less than bid price.");
    }
    const std::string_view volume =
        mapping.volume_column ? core::trim_ascii(row.cell(*mapping.volume_column)) : std::string_view{};
    if (volume.empty()) {
        tick.volume = 0;
        tick.record_flags = ovttick_format::RECORD_FLAG_VOLUME_UNAVAILABLE;
        return tick;
    }
    if (volume_decimals_ == 0 && volume.size() <= 18 && all_digits(volume)) {
        std::int64_t whole = 0;
        for (const char c : volume) {
            whole = whole * 10 + (c - '0');
        }
        tick.volume = whole;
        return tick;
    }
    const core::Decimal amount = *read_decimal(volume, "volume", line_number);
    if (amount.sign() < 0) {
        fail_line(line_number, "volume cannot be negative.");
    }
    // Real tick volumes are fractional (0.9, 1.25): the file keeps as many
    // decimals as its volumes need, up to MAX_VOLUME_DECIMALS.
    tick.volume_decimals = needed_decimals(amount);
    core::Decimal scaled;
    try {
        scaled = amount * core::Decimal(static_cast<std::int64_t>(pow10_u128(volume_decimals_)));
    } catch (const core::ValueError&) {
        fail_range(line_number, "volume");
    }
    switch (decimal_to_int64(scaled, tick.volume)) {
        case Whole::OK:
            return tick;
        case Whole::FRACTION:
            break;
        case Whole::RANGE:
            fail_range(line_number, "volume");
    }
    core::Decimal whole_units;
    try {
        whole_units = scaled.quantize(0, core::Rounding::HALF_UP);
    } catch (const core::ValueError&) {
        fail_range(line_number, "volume");
    }
    if (decimal_to_int64(whole_units, tick.volume) != Whole::OK) {
        fail_range(line_number, "volume");
    }
    tick.volume_rounded = true;
    return tick;
}

// ------------------------------------------------------ OVTTICKMetadataBuilder

std::vector<std::byte> OVTTICKMetadataBuilder::build(const ImportOptions& options,
                                                     std::int64_t created_utc_micros) const {
    using namespace ovttick_format;
    if (options.symbol.empty()) {
        fail("Symbol metadata cannot be empty.");
    }
    if (options.data_source.empty()) {
        fail("Data source metadata cannot be empty.");
    }
    if (options.display_digits &&
        (*options.display_digits < 0 || *options.display_digits > static_cast<std::int64_t>(UINT16_MAX_VALUE))) {
        fail("Display digits metadata is outside unsigned 16-bit range.");
    }
    std::vector<std::byte> block;
    const auto add = [&](const std::vector<std::byte>& entry) { block.insert(block.end(), entry.begin(), entry.end()); };
    add(encode_tlv_text(TLV_SYMBOL, options.symbol));
    add(encode_tlv_text(TLV_DATA_SOURCE, options.data_source));
    add(encode_tlv_text(TLV_SOURCE_TIMEZONE, options.source_timezone));
    add(encode_tlv_int64(TLV_CREATED_UTC_MICROS, created_utc_micros));
    add(encode_tlv_text(TLV_VOLUME_SEMANTICS, options.volume_semantics));
    add(encode_tlv_text(TLV_IMPORTER_NAME, options.importer_name));
    add(encode_tlv_text(TLV_IMPORTER_VERSION, options.importer_version));
    if (options.display_digits) {
        add(encode_tlv_uint16(TLV_DISPLAY_DIGITS, *options.display_digits));
    }
    if (options.volume_scale > 1) {
        add(encode_tlv_int64(TLV_VOLUME_SCALE, options.volume_scale));
    }
    return block;
}

// --------------------------------------------------------------- OVTTICKWriter

std::uint64_t OVTTICKWriter::write(const fs::path& output_path, const FileUuid& file_uuid,
                                   std::span<const std::byte> metadata, std::uint64_t tick_count,
                                   std::int64_t first_timestamp_micros, std::int64_t last_timestamp_micros,
                                   std::uint64_t price_scale, const RecordSource& records) const {
    using namespace ovttick_format;
    if (const auto folder = output_path.parent_path(); !folder.empty()) {
        fs::create_directories(folder);
    }
    HeaderBytes header{};
    try {
        header = pack_header(file_uuid, metadata.size(), tick_count, first_timestamp_micros, last_timestamp_micros,
                             price_scale);
    } catch (const OVTTICKImportError&) {
        throw;
    } catch (const core::ValueError& error) {
        fail(error.what());
    }
    const int fd = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        core::throw_os_error("Could not create '" + output_path.string() + "'", errno);
    }
    core::FileWriter out(fd, output_path);
    out.write(header.data(), header.size());
    if (!metadata.empty()) {  // an empty span may carry a null pointer, which memcpy must not see
        out.write(metadata);
    }

    std::uint64_t written = 0;
    std::int64_t last_seen = 0;
    RecordBytes record{};
    records([&](const NormalizedTick& tick) {
        if (written == tick_count) {
            fail("OVTTICK writer received more records than the header's tick count " + std::to_string(tick_count) +
                 ".");
        }
        try {
            pack_tick_record_into(record, tick.timestamp_micros, tick.bid_price, tick.ask_price, tick.volume,
                                  tick.record_flags);
        } catch (const OVTTICKImportError&) {
            throw;
        } catch (const core::ValueError& error) {
            fail(error.what());
        }
        out.write(record.data(), record.size());
        last_seen = tick.timestamp_micros;
        ++written;
    });
    if (written != tick_count) {
        fail("OVTTICK writer received " + std::to_string(written) + " records for a header tick count of " +
             std::to_string(tick_count) + ".");
    }
    if (written != 0 && last_seen != last_timestamp_micros) {
        fail("OVTTICK writer's last record time does not match the header's last timestamp.");
    }
    out.close();
    return out.position();
}

// -------------------------------------------------------- CSVToOVTTICKImporter

namespace ovttick_importer {

fs::path temp_path_for(const fs::path& output_path) {
    std::string name(1, '.');
    name += output_path.filename().native();
    name += '.';
    name += FileUuid::random().to_hex();
    name += ".tmp";
    return output_path.parent_path() / name;
}

}  // namespace ovttick_importer

CSVToOVTTICKImporter::CSVToOVTTICKImporter(std::shared_ptr<const CSVTickParser> parser,
                                           std::shared_ptr<const OVTTICKMetadataBuilder> metadata_builder,
                                           std::shared_ptr<const OVTTICKWriter> writer)
    : parser_(parser ? std::move(parser) : std::make_shared<CSVTickParser>()),
      metadata_builder_(metadata_builder ? std::move(metadata_builder) : std::make_shared<OVTTICKMetadataBuilder>()),
      writer_(writer ? std::move(writer) : std::make_shared<OVTTICKWriter>()) {}

ImportStatistics CSVToOVTTICKImporter::import_csv(const fs::path& input_path, const fs::path& output_path,
                                                  const ImportOptions& options) const {
    if (options.validation_mode != VALIDATION_FAST && options.validation_mode != VALIDATION_FULL) {
        fail("Unsupported validation mode: " + in_quotes(options.validation_mode) + ".");
    }
    if (options.price_scale == 0) {
        fail("Price scale must be in unsigned 64-bit positive range.");
    }
    if (options.naive_timestamp_policy != NAIVE_TIMESTAMP_ASSUME_UTC &&
        options.naive_timestamp_policy != NAIVE_TIMESTAMP_REJECT) {
        fail("Unsupported naive timestamp policy: " + in_quotes(options.naive_timestamp_policy) + ".");
    }
    const TickNormalizer normalizer(options.price_scale, options.naive_timestamp_policy);

    if (const auto folder = output_path.parent_path(); !folder.empty()) {
        fs::create_directories(folder);
    }
    const fs::path temp_path = ovttick_importer::temp_path_for(output_path);

    // Scan pass: count and check, keep nothing but the ends.
    std::uint64_t count = 0;
    std::uint64_t rounded_volumes = 0;
    int volume_decimals = 0;
    std::int64_t first = 0;
    std::int64_t last = 0;
    parser_->iter_rows(input_path, [&](std::int64_t line, const CSVRow& row, const CSVColumnMapping& mapping) {
        const NormalizedTick tick = normalizer.normalize(row, mapping, line);
        volume_decimals = std::max(volume_decimals, tick.volume_decimals);
        rounded_volumes += tick.volume_decimals > MAX_VOLUME_DECIMALS ? 1 : 0;
        if (count != 0 && tick.timestamp_micros < last) {
            fail_line(line, "timestamps must be monotonically non-decreasing for streaming import.");
        }
        if (count == 0) {
            first = tick.timestamp_micros;
        }
        last = tick.timestamp_micros;
        ++count;
    });
    const CSVFileSignature signature = CSVFileSignature::of(input_path);
    // Fractional volumes (0.1 lots and the like) keep their decimals: the
    // records hold them times the file's volume scale, which the file names.
    volume_decimals = std::min(volume_decimals, MAX_VOLUME_DECIMALS);
    const TickNormalizer writer_normalizer(options.price_scale, options.naive_timestamp_policy, volume_decimals);
    ImportOptions recorded = options;
    recorded.volume_scale = static_cast<std::int64_t>(pow10_u128(volume_decimals));
    if (volume_decimals > 0) {
        recorded.volume_semantics += "; volumes kept to " + std::to_string(volume_decimals) +
                                     (volume_decimals == 1 ? " decimal" : " decimals");
    }
    // The file says what became of the volumes it could not hold.
    if (rounded_volumes != 0) {
        recorded.volume_semantics += "; volumes with more than " + std::to_string(MAX_VOLUME_DECIMALS) +
                                     " decimals rounded half-up on " + std::to_string(rounded_volumes) + " rows";
    }
    const std::vector<std::byte> metadata = metadata_builder_->build(recorded, now_utc_micros());
    const FileUuid file_uuid = FileUuid::random();

    std::uint64_t size = 0;
    try {
        // Write pass. The header already carries the scan's count and times,
        // so rows that differ from the scan's (a file appended to or rewritten
        // meanwhile) must stop the import, not pass as a valid short file.
        size = writer_->write(temp_path, file_uuid, metadata, count, first, last, options.price_scale,
                              [&](const OVTTICKWriter::RecordSink& sink) {
                                  if (CSVFileSignature::of(input_path) != signature) {
                                      fail(INPUT_CHANGED);
                                  }
                                  std::uint64_t fed = 0;
                                  std::int64_t previous = 0;
                                  parser_->iter_rows(input_path, [&](std::int64_t line, const CSVRow& row,
                                                                     const CSVColumnMapping& mapping) {
                                      const NormalizedTick tick = writer_normalizer.normalize(row, mapping, line);
                                      if (fed == count || (fed != 0 && tick.timestamp_micros < previous) ||
                                          (fed == 0 && tick.timestamp_micros != first)) {
                                          fail(INPUT_CHANGED);
                                      }
                                      sink(tick);
                                      previous = tick.timestamp_micros;
                                      ++fed;
                                  });
                                  if (fed != count || (fed != 0 && previous != last) ||
                                      CSVFileSignature::of(input_path) != signature) {
                                      fail(INPUT_CHANGED);
                                  }
                              });
        core::report_publication_step(core::PublicationStep::TEMP_WRITTEN, output_path);
        (void)ovttick_format::validate_ovttick_file(temp_path, options.validation_mode == VALIDATION_FULL);
        // On the disk before it takes the output's name: a power cut leaves
        // the old output or the whole new one.
        ovttick_import_fsync_path(temp_path, O_RDONLY);
        core::report_publication_step(core::PublicationStep::SYNCED, output_path);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temp_path, ignored);
        throw;
    }

    std::error_code error;
    core::report_publication_step(core::PublicationStep::BEFORE_RENAME, output_path);
    fs::rename(temp_path, output_path, error);
    if (error) {
        throw OVTTICKAtomicReplaceError("Atomic replacement failed; temporary OVTTICK file was preserved at " +
                                        temp_path.string() + ".");
    }
    core::report_publication_step(core::PublicationStep::RENAMED, output_path);
    ovttick_import_fsync_path(output_path.has_parent_path() ? output_path.parent_path() : fs::path("."),
                              O_RDONLY | O_DIRECTORY);

    ImportStatistics statistics;
    statistics.input_path = input_path;
    statistics.output_path = output_path;
    statistics.file_uuid = file_uuid;
    statistics.rows_read = count;
    statistics.ticks_written = count;
    statistics.first_timestamp_micros = first;
    statistics.last_timestamp_micros = last;
    statistics.price_scale = options.price_scale;
    statistics.metadata_length = metadata.size();
    statistics.output_size_bytes = size;
    statistics.rounded_volume_rows = rounded_volumes;
    statistics.volume_scale = static_cast<std::uint64_t>(recorded.volume_scale);
    return statistics;
}

}  // namespace tav::storage
