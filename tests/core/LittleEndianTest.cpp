// tests/core/LittleEndianTest.cpp
#include "core/LittleEndian.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tav::core {
namespace {

TEST(LittleEndianTest, RoundTripsEveryFieldKindThroughAppendingWriter) {
    std::vector<std::byte> buffer;
    ByteWriter out(buffer);
    out.write_u8(0xAB);
    out.write_u16(0xBEEF);
    out.write_u32(0xDEADBEEFu);
    out.write_u64(0x0123456789ABCDEFull);
    out.write_i32(-123456789);
    out.write_i64(std::numeric_limits<std::int64_t>::min());
    out.write_f32(-1.5f);
    out.write_f64(std::numeric_limits<double>::quiet_NaN());
    out.write_zeros(3);
    out.write_bytes(std::string_view("VAZA"));
    ASSERT_EQ(buffer.size(), 1u + 2 + 4 + 8 + 4 + 8 + 4 + 8 + 3 + 4);

    ByteReader in(buffer);
    EXPECT_EQ(in.read_u8(), 0xAB);
    EXPECT_EQ(in.read_u16(), 0xBEEF);
    EXPECT_EQ(in.read_u32(), 0xDEADBEEFu);
    EXPECT_EQ(in.read_u64(), 0x0123456789ABCDEFull);
    EXPECT_EQ(in.read_i32(), -123456789);
    EXPECT_EQ(in.read_i64(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(in.read_f32(), -1.5f);
    EXPECT_TRUE(std::isnan(in.read_f64()));
    in.skip(3);
    const auto magic = in.read_bytes(4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(magic.data()), magic.size()), "VAZA");
    EXPECT_TRUE(in.at_end());
}

TEST(LittleEndianTest, BytesAreLittleEndianOnDisk) {
    std::string buffer;
    StringByteWriter out(buffer);
    out.write_u32(0x04030201u);
    out.write_i16(-2);
    EXPECT_EQ(buffer, std::string("\x01\x02\x03\x04\xFE\xFF", 6));
}

TEST(LittleEndianTest, ReadPastEndThrowsWithoutMoving) {
    const unsigned char data[] = {1, 2, 3, 4, 5, 6};
    ByteReader in(std::span<const unsigned char>(data, sizeof(data)));
    in.skip(4);
    try {
        (void)in.read_u32();
        FAIL() << "expected UnexpectedEndOfData";
    } catch (const UnexpectedEndOfData& error) {
        EXPECT_STREQ(error.what(), "Unexpected end of data: need 4 bytes at offset 4, have 2");
    }
    EXPECT_EQ(in.position(), 4u);
    EXPECT_EQ(in.read_u16(), 0x0605);

    EXPECT_THROW(in.skip(1), UnexpectedEndOfData);
    EXPECT_THROW((void)in.read_bytes(1), UnexpectedEndOfData);
    EXPECT_THROW(in.seek(7), ValueError);
    in.seek(1);
    EXPECT_EQ(in.remaining(), 5u);
    // A huge count must not wrap the bounds check.
    EXPECT_THROW((void)in.read_bytes(std::numeric_limits<std::size_t>::max()), UnexpectedEndOfData);
}

TEST(LittleEndianTest, FixedBufferWriterAndPatchStayInBounds) {
    std::vector<std::byte> header(8);
    SpanByteWriter out(header, 4);
    out.write_u32(7);
    EXPECT_EQ(out.remaining(), 0u);
    EXPECT_THROW(out.write_u8(1), UnexpectedEndOfData);
    EXPECT_THROW(SpanByteWriter(header, 9), UnexpectedEndOfData);
    EXPECT_EQ(little_endian::load<std::uint32_t>(header, 4), 7u);

    ByteWriter appender(header);
    appender.write_u64(0);
    appender.patch<std::uint64_t>(8, 99);
    EXPECT_THROW(appender.patch<std::uint64_t>(9, 1), UnexpectedEndOfData);
    EXPECT_EQ(little_endian::load<std::uint64_t>(header, 8), 99u);
}

}  // namespace
}  // namespace tav::core
