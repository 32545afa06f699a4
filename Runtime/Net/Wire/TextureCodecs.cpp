/*
 * Writes and reads textures and sprites as message values. A texture travels as width, height,
 * pixel count and raw pixels, and a width of -1 stands for null. A sprite is a texture followed by
 * its rectangle and pivot, so both sprite methods lean on the texture ones and share that null
 * mark. The readers commit their Rewind just on the paths that return, not on those that throw.
 */
#include <corvane/net/wire/TextureCodecs.h>

#include <cstring>
#include <limits>

#include <corvane/net/wire/Errors.h>
#include <corvane/net/wire/Rewind.h>

namespace Corvane::Net {

void StreamExtensions::WriteTexture2D(NetworkWriter& writer, const std::shared_ptr<Engine::Texture2D>& value) {
    if (!value) {
        writer.WriteShort(-1);
        return;
    }
    constexpr int LARGEST = std::numeric_limits<std::int16_t>::max();
    // Checked before the first write, so a refused texture leaves nothing in the writer. Without
    // it the casts below would wrap: a width of 65535 would become -1, the null mark.
    if (value->width() > LARGEST || value->height() > LARGEST)
        throw ArgumentOutOfRangeException("Texture too large to send: " + std::to_string(value->width()) + "x" +
                                          std::to_string(value->height()));
    const auto pixels = value->GetPixels32();
    writer.WriteShort(static_cast<std::int16_t>(value->width()));
    writer.WriteShort(static_cast<std::int16_t>(value->height()));
    writer.WriteInt(static_cast<std::int32_t>(pixels.size()));
    writer.WriteBytesInternal(reinterpret_cast<const std::uint8_t*>(pixels.data()), 0,
                              static_cast<std::int32_t>(pixels.size() * sizeof(Engine::Color32)));
}

std::shared_ptr<Engine::Texture2D> StreamExtensions::ReadTexture2D(NetworkReader& reader) {
    Rewind rewind(reader);
    const std::int16_t width = reader.ReadShort();
    if (width == -1) {
        rewind.Commit();
        return nullptr;
    }
    const std::int16_t height = reader.ReadShort();
    const std::int32_t count = reader.ReadInt();
    // Multiplied in 64 bits, since a count of 600 million gives 2.4 billion, past int32. It stands
    // before the allocation, which takes its size from the message.
    if (count >= 0 && static_cast<std::int64_t>(count) * 4 > reader.Residue()) ArrayTooLarge(count);
    // A negative count passes the test above and ends here, because the product of two positive
    // sizes is positive. That product is at most 32767 x 32767, which fits int32.
    if (width <= 0 || height <= 0 || count != static_cast<std::int32_t>(width) * height)
        throw ArgumentOutOfRangeException("Texture of " + std::to_string(width) + "x" + std::to_string(height) +
                                          " cannot take " + std::to_string(count) + " pixels");
    std::vector<Engine::Color32> pixels(static_cast<std::size_t>(count));
    std::memcpy(pixels.data(), reader.Current(), static_cast<std::size_t>(count) * 4);
    reader.position += count * 4;
    auto texture = std::make_shared<Engine::Texture2D>(width, height);
    texture->SetPixels32(std::move(pixels));
    texture->Apply();
    rewind.Commit();
    return texture;
}

void StreamExtensions::WriteSprite(NetworkWriter& writer, const std::shared_ptr<Engine::Sprite>& value) {
    // A sprite without a texture is written like a null one, so it comes back as null.
    if (!value || !value->texture()) {
        writer.WriteShort(-1);
        return;
    }
    WriteTexture2D(writer, value->texture());
    WriteRect(writer, value->rect());
    WriteVector2(writer, value->pivot());
}

std::shared_ptr<Engine::Sprite> StreamExtensions::ReadSprite(NetworkReader& reader) {
    Rewind rewind(reader);
    auto texture = ReadTexture2D(reader);
    if (!texture) {
        rewind.Commit();
        return nullptr;
    }
    const Engine::Rect rect = ReadRect(reader);
    const Engine::Vector2 pivot = ReadVector2(reader);
    rewind.Commit();
    return Engine::Sprite::Create(std::move(texture), rect, pivot);
}

}  // namespace Corvane::Net
