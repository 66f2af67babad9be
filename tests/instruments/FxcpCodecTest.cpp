// tests/instruments/FxcpCodecTest.cpp
//
// The pack file: its byte layout, the refusal of every changed byte, the
// checks of reading and writing, and the microsecond floor of coverage.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/LittleEndian.hpp"
#include "core/Sha256.hpp"
#include "instruments/FxcpCodec.hpp"
#include "instruments/FxcpError.hpp"
#include "instruments/FxcpTestSupport.hpp"
#include "instruments/forex_conversion_pack.hpp"

namespace tav::instruments::testing {
namespace {

namespace fs = std::filesystem;

//! A pack assembled field by field, with a correct digest unless told otherwise.
std::vector<std::byte> assemble(std::uint16_t version, std::uint16_t flags, const std::string& metadata,
                                const std::vector<std::pair<std::int64_t, double>>& records,
                                std::optional<std::uint64_t> count = std::nullopt) {
    std::vector<std::byte> bytes;
    core::ByteWriter out(bytes);
    out.write_bytes(std::string_view("FXCP"));
    out.write_u16(version);
    out.write_u16(flags);
    out.write_u32(static_cast<std::uint32_t>(metadata.size()));
    out.write_u64(count.value_or(records.size()));
    out.write_bytes(metadata);
    for (const auto& [time, rate] : records) {
        out.write_i64(time);
        out.write_f64(rate);
    }
    core::Sha256 digest;
    digest.update(bytes.data(), bytes.size());
    const auto sum = digest.finish();
    out.write_bytes(std::as_bytes(std::span(sum)));
    return bytes;
}

std::string metadata_text(int format_version, std::optional<long long> count) {
    std::string text = "{\"format_version\":" + std::to_string(format_version);
    if (count) {
        text += ",\"observation_count\":" + std::to_string(*count);
    }
    return text + "}";
}

class FxcpCodecTest : public ::testing::Test {
protected:
    ConversionFolder folder_;
    fs::path pack_ = folder_ / "packs/USDJPY/a.fxcp";
    std::vector<std::int64_t> times_{ns("2024-03-01T00:00:00"), ns("2024-03-01T06:00:00.000000123"),
                                     ns("2024-03-01T06:00:00.000000123")};
    std::vector<double> rates_{150.125, 0.1, 151.0};

    fs::path write(const std::string& source_fingerprint = "abc") {
        return FxcpCodec::write(pack_, "usd/jpy", "Dukascopy", utc("2024-03-01T00:00:00"),
                                utc("2024-03-01T12:00:00"), times_, rates_, "vaza_tick_mid", source_fingerprint);
    }
};

TEST_F(FxcpCodecTest, LaysOutHeaderSortedMetadataRecordsAndDigest) {
    write();
    const auto bytes = read_bytes(pack_);
    core::ByteReader in(bytes.data(), bytes.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(in.read_bytes(4).data()), 4), "FXCP");
    EXPECT_EQ(in.read_u16(), 1);
    EXPECT_EQ(in.read_u16(), 0);
    const std::uint32_t m = in.read_u32();
    EXPECT_EQ(in.read_u64(), 3U);
    ASSERT_EQ(bytes.size(), 52 + m + 16 * 3);
    const std::string metadata(reinterpret_cast<const char*>(bytes.data()) + 20, m);
    EXPECT_EQ(metadata,
              "{\"base_currency\":\"USD\","
              "\"causal_policy\":\"midpoint latest observation at or before replay timestamp\","
              "\"coverage_end\":\"2024-03-01T12:00:00+00:00\",\"coverage_start\":\"2024-03-01T00:00:00+00:00\","
              "\"format\":\"FXCP\",\"format_version\":1,"
              "\"gap_policy\":\"causal carry-forward within the certified coverage envelope; no extrapolation "
              "outside\",\"normalization\":\"IEEE-754 float64; no rate quantization\",\"observation_count\":3,"
              "\"observation_end\":\"2024-03-01T06:00:00.000000123+00:00\","
              "\"observation_start\":\"2024-03-01T00:00:00+00:00\",\"pair\":\"USDJPY\",\"price_semantic\":\"mid\","
              "\"provider_id\":\"Dukascopy\",\"quote_currency\":\"JPY\",\"source_fingerprint\":\"abc\","
              "\"source_kind\":\"vaza_tick_mid\"}");
    in.skip(m);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(in.read_i64(), times_[i]);
        const double rate = in.read_f64();
        EXPECT_EQ(std::memcmp(&rate, &rates_[i], sizeof rate), 0) << "rates are stored bit for bit";
    }
    core::Sha256 digest;
    digest.update(bytes.data(), bytes.size() - 32);
    const auto sum = digest.finish();
    EXPECT_EQ(std::memcmp(sum.data(), bytes.data() + bytes.size() - 32, 32), 0);

    const FxcpPack pack = FxcpCodec::read(pack_);
    EXPECT_EQ(pack.timestamps_ns(), times_);
    EXPECT_EQ(pack.rates(), rates_);
    EXPECT_EQ(pack.metadata().at("pair"), "USDJPY");
    // Published through a hidden temporary file that does not stay behind.
    for (const auto& entry : fs::directory_iterator(pack_.parent_path())) {
        EXPECT_EQ(entry.path(), pack_);
    }
}

TEST(FxcpCodecSizeTest, ThreeRecordsWithSixHundredBytesOfMetadataMakeSevenHundredBytes) {
    std::string metadata = metadata_text(1, 3);
    metadata.insert(metadata.size() - 1, ",\"pad\":\"\"");
    metadata.insert(metadata.size() - 2, std::string(600 - metadata.size(), 'x'));
    ASSERT_EQ(metadata.size(), 600U);
    const auto bytes = assemble(1, 0, metadata, {{1, 1.0}, {2, 2.0}, {3, 3.0}});
    EXPECT_EQ(bytes.size(), 700U);
    EXPECT_EQ(FxcpCodec::decode(bytes).size(), 3U);
}

TEST_F(FxcpCodecTest, EveryChangedByteIsRefused) {
    write();
    const auto original = read_bytes(pack_);
    for (std::size_t offset = 0; offset < original.size(); ++offset) {
        auto bytes = original;
        bytes[offset] ^= std::byte{0x01};
        const std::string message = message_of<FxcpFormatError>([&] { (void)FxcpCodec::decode(bytes); });
        if (offset < 4) {
            EXPECT_EQ(message, "File is not an FXCP container.") << offset;
        } else if (offset < 6) {
            EXPECT_EQ(message.rfind("Unsupported FXCP version: ", 0), 0U) << offset;
        } else {
            EXPECT_EQ(message, "FXCP length or integrity digest is invalid.") << offset;
        }
    }
    // Flags are reserved: set with a correct digest, the pack reads normally.
    const std::string metadata = metadata_text(1, 1);
    EXPECT_EQ(FxcpCodec::decode(assemble(1, 1, metadata, {{5, 1.5}})).rates(), std::vector<double>{1.5});
}

TEST(FxcpCodecReadTest, RefusesMalformedPacksInCheckOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<std::byte> bytes;
        std::string message;
    };
    auto truncated = assemble(1, 0, "{}", {});
    truncated.resize(51);
    auto grown = assemble(1, 0, metadata_text(1, 1), {{1, 1.0}});
    grown.push_back(std::byte{0});
    const std::vector<Case> cases{
        {"truncated", truncated, "FXCP container is truncated."},
        {"version 2", assemble(2, 0, metadata_text(1, 1), {{1, 1.0}}), "Unsupported FXCP version: 2."},
        {"count beyond the file", assemble(1, 0, metadata_text(1, 1), {{1, 1.0}}, 1ULL << 60),
         "FXCP length or integrity digest is invalid."},
        {"extra byte", grown, "FXCP length or integrity digest is invalid."},
        {"metadata not JSON", assemble(1, 0, "{not json", {{1, 1.0}}), "FXCP metadata is invalid."},
        {"metadata not UTF-8", assemble(1, 0, "{\"a\":\"\xff\"}", {{1, 1.0}}), "FXCP metadata is invalid."},
        {"metadata a list", assemble(1, 0, "[1]", {{1, 1.0}}), "FXCP metadata is invalid."},
        {"format version 2", assemble(1, 0, metadata_text(2, 1), {{1, 1.0}}),
         "FXCP metadata does not match its header."},
        {"count differs", assemble(1, 0, metadata_text(1, 2), {{1, 1.0}}),
         "FXCP metadata does not match its header."},
        {"count absent", assemble(1, 0, metadata_text(1, std::nullopt), {{1, 1.0}}),
         "FXCP metadata does not match its header."},
        {"no records", assemble(1, 0, metadata_text(1, 0), {}), "FXCP observation ordering is invalid."},
        {"time goes back", assemble(1, 0, metadata_text(1, 2), {{2, 1.0}, {1, 1.0}}),
         "FXCP observation ordering is invalid."},
        {"zero rate", assemble(1, 0, metadata_text(1, 1), {{1, 0.0}}), "FXCP rates are invalid."},
        {"NaN rate", assemble(1, 0, metadata_text(1, 2), {{1, 1.0}, {2, nan}}), "FXCP rates are invalid."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(message_of<FxcpFormatError>([&] { (void)FxcpCodec::decode(c.bytes); }), c.message) << c.name;
    }
    EXPECT_EQ(FxcpCodec::decode(assemble(1, 0, metadata_text(1, 2), {{1, 1.0}, {1, 2.0}})).size(), 2U)
        << "equal times are allowed";
}

TEST_F(FxcpCodecTest, WriteRefusesBadObservationsAndLookAhead) {
    const double inf = std::numeric_limits<double>::infinity();
    const auto start = utc("2024-03-01T10:00:00");
    const auto end = utc("2024-03-01T11:00:00");
    const std::int64_t at = ns("2024-03-01T10:00:00");
    struct Case {
        const char* name;
        core::UtcTimeNs start;
        core::UtcTimeNs end;
        std::vector<std::int64_t> times;
        std::vector<double> rates;
        std::string message;
    };
    const std::string invalid = "FXCP observations or coverage are invalid.";
    const std::string unordered = "FXCP observations must be ordered, finite, and positive.";
    const std::string causal = "FXCP requires a causal observation at coverage start and no look-ahead.";
    const std::vector<Case> cases{
        {"end before start", end, start, {at}, {1.0}, invalid},
        {"no observations", start, end, {}, {}, invalid},
        {"unequal lengths", start, end, {at, at}, {1.0}, invalid},
        {"time goes back", start, end, {at + 5, at}, {1.0, 1.0}, unordered},
        {"infinite rate", start, end, {at}, {inf}, unordered},
        {"negative rate", start, end, {at}, {-1.0}, unordered},
        {"first after start", start, end, {at + 1000}, {1.0}, causal},
        {"last after end", start, end, {at, ns("2024-03-01T11:00:00.000001")}, {1.0, 1.0}, causal},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(message_of<FxcpFormatError>([&] {
                      FxcpCodec::write(pack_, "USDJPY", "dukascopy", c.start, c.end, c.times, c.rates, "k", "f");
                  }),
                  c.message)
            << c.name;
    }
    EXPECT_FALSE(fs::exists(pack_.parent_path())) << "a refused write leaves nothing";
}

TEST_F(FxcpCodecTest, CoverageBoundsFloorToTheMicrosecond) {
    EXPECT_EQ(normalize_fxcp_coverage_boundary(core::from_epoch_ns(-1)), core::from_epoch_us(-1));
    // Start 10:00:00.0000005 floors to 10:00:00; an observation at
    // 10:00:00.0000009 lies in the same microsecond and is causal.
    const auto start = utc("2024-03-01T10:00:00") + std::chrono::nanoseconds(500);
    const std::vector<std::int64_t> times{ns("2024-03-01T10:00:00") + 900, ns("2024-03-01T11:00:00") + 999};
    const std::vector<double> rates{1.0, 1.1};
    FxcpCodec::write(pack_, "EURUSD", "dukascopy", start, utc("2024-03-01T11:00:00") + std::chrono::nanoseconds(1),
                     times, rates, "vaza_tick_mid", "");
    const auto metadata = FxcpCodec::read(pack_).metadata();
    EXPECT_EQ(metadata.at("coverage_start"), "2024-03-01T10:00:00+00:00");
    EXPECT_EQ(metadata.at("coverage_end"), "2024-03-01T11:00:00+00:00");
    EXPECT_EQ(metadata.at("observation_start"), "2024-03-01T10:00:00.000000900+00:00");
    EXPECT_EQ(metadata.at("observation_end"), "2024-03-01T11:00:00.000000999+00:00");
}

}  // namespace
}  // namespace tav::instruments::testing
