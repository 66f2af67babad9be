#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Sha256.hpp"

namespace tav::core {
namespace {

std::string hex_of(Sha256::Engine engine, std::string_view text) {
    Sha256 hash(engine);
    hash.update(text);
    return hash.finish_hex();
}

// Both engines must give the published digests; on a processor without the
// SHA instructions AUTOMATIC is the portable code and this still holds.
TEST(Sha256, KnownDigestsOnBothEngines) {
    struct Case {
        std::string text;
        const char* digest;
    };
    const std::vector<Case> cases{
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto engine : {Sha256::Engine::AUTOMATIC, Sha256::Engine::PORTABLE}) {
        for (const Case& item : cases) {
            EXPECT_EQ(hex_of(engine, item.text), item.digest)
                << "engine " << static_cast<int>(engine) << ", " << item.text.size() << " bytes";
        }
    }
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_FALSE(Sha256(Sha256::Engine::PORTABLE).accelerated());
    EXPECT_EQ(Sha256().accelerated(), Sha256::accelerated_available());
}

// Messages of lengths around the padding edges, fed to the default engine in
// pieces of odd sizes that straddle block boundaries, against the portable
// code over the whole message at once.
TEST(Sha256, StreamedPiecesMatchThePortableCode) {
    std::vector<std::uint8_t> message(5'000);
    std::uint32_t state = 0x2545F491U;
    for (auto& byte : message) {
        state = state * 1'664'525U + 1'013'904'223U;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    const std::vector<std::size_t> pieces{1, 63, 0, 64, 65, 3, 127, 128, 7, 200, 55, 1'000};
    const std::vector<std::size_t> lengths{1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1'000, 4'099, 5'000};
    for (const std::size_t length : lengths) {
        Sha256 whole(Sha256::Engine::PORTABLE);
        whole.update(message.data(), length);
        const std::string expected = whole.finish_hex();

        for (std::size_t first = 0; first < pieces.size(); first += 5) {
            Sha256 streamed;
            std::size_t offset = 0;
            for (std::size_t i = first; offset < length; ++i) {
                const std::size_t size = std::min(pieces[i % pieces.size()], length - offset);
                streamed.update(message.data() + offset, size);
                offset += size;
            }
            EXPECT_EQ(streamed.finish_hex(), expected) << length << " bytes from piece " << first;
        }
    }
}

}  // namespace
}  // namespace tav::core
