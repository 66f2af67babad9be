// Sha1 against the published test vectors, fed whole and byte by byte.
#include <gtest/gtest.h>

#include <string>

#include "core/CandleSeries.hpp"
#include "core/Sha1.hpp"

using tav::core::Sha1;
using tav::core::sha1_hex;

TEST(Sha1Test, KnownVectorsWholeAndInPieces) {
    const std::string million_a(1'000'000, 'a');
    const struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {million_a, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sha1_hex(c.input), c.digest);
        Sha1 pieces;
        for (std::size_t i = 0; i < c.input.size(); i += 7) {
            pieces.update(std::string_view(c.input).substr(i, 7));
        }
        EXPECT_EQ(pieces.finish_hex(), c.digest);
    }
}

TEST(Sha1Test, FinishingACopyLeavesTheRunningStateUsable) {
    Sha1 running;
    running.update("ab");
    Sha1 copy = running;
    EXPECT_EQ(copy.finish_hex(), sha1_hex("ab"));
    running.update("c");
    EXPECT_EQ(running.finish_hex(), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(SeriesSerialTest, EveryTableObjectHasItsOwnSerial) {
    tav::core::CandleSeries a;
    tav::core::CandleSeries b;
    EXPECT_NE(a.serial(), 0U);
    EXPECT_NE(a.serial(), b.serial());
    const auto a_serial = a.serial();
    tav::core::CandleSeries copy = a;
    EXPECT_NE(copy.serial(), a_serial);
    EXPECT_EQ(a.serial(), a_serial);
    b = a;
    EXPECT_NE(b.serial(), a_serial);
    tav::core::CandleSeries moved = std::move(copy);
    EXPECT_NE(moved.serial(), a_serial);
}
