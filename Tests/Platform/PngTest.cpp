// PNG encoding and decoding: round trips and hostile bytes.
#include <gtest/gtest.h>

#include <corvane/platform/Gui/Png.h>

namespace {

TEST(PngTest, RoundTripKeepsEveryPixel) {
    Engine::Png::Image image{7, 5, {}};
    // 37 is odd, so i * 37 cut to a byte repeats only after 256 steps and the 140 bytes here all
    // differ; byte 7, for example, is 259 - 256 = 3. A shifted pixel or a swapped channel
    // therefore shows in the comparison.
    for (int i = 0; i < 7 * 5 * 4; ++i) image.rgba.push_back(static_cast<std::uint8_t>(i * 37));
    auto bytes = Engine::Png::Encode(image);
    ASSERT_TRUE(bytes);
    EXPECT_EQ((*bytes)[1], 'P');
    auto back = Engine::Png::Decode(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 7);
    EXPECT_EQ(back->height, 5);
    EXPECT_EQ(back->rgba, image.rgba);
}

TEST(PngTest, MalformedImagesAndBytesFailCleanly) {
    std::string error;
    // A 2 by 2 RGBA image needs 2 * 2 * 4 = 16 bytes, so 15 is one short.
    EXPECT_FALSE(Engine::Png::Encode({2, 2, std::vector<std::uint8_t>(15)}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Engine::Png::Encode({0, 0, {}}));

    Engine::Png::Image image{4, 4, std::vector<std::uint8_t>(64, 200)};
    auto bytes = *Engine::Png::Encode(image);
    // Every truncation, and a flipped byte in the data, fail with an error (never a crash).
    for (std::size_t size :
         {std::size_t{0}, std::size_t{7}, std::size_t{8}, std::size_t{20}, bytes.size() / 2, bytes.size() - 1}) {
        // Length 7 cuts the 8-byte PNG signature, 8 leaves nothing after it, 20 ends inside the
        // header chunk, and the last drops a single byte.
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        error.clear();
        EXPECT_FALSE(Engine::Png::Decode(cut, &error)) << size;
        EXPECT_FALSE(error.empty()) << size;
    }
    auto flipped = bytes;
    flipped[bytes.size() / 2] ^= 0xFF;
    EXPECT_FALSE(Engine::Png::Decode(flipped));
}

}  // namespace
