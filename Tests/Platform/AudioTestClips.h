/*
 * Synthesises a sine tone and encodes it into a byte vector, so tests need no audio files on disk.
 * EncodeTone does the work: it gives libsndfile a set of callbacks that treat a growing buffer as
 * a file, writes the samples, closes the encoder and returns the bytes. The short helpers after it
 * only choose the container and the sample encoding.
 */
#pragma once
// Audio files made in memory for the tests: a sine tone encoded as WAV, FLAC or Ogg Vorbis (or
// any other container the encoder knows) through libsndfile's virtual I/O.
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace AudioTest {

// Stands in for an open file. The position may lie beyond the end; a write there makes the vector
// grow, and the gap is filled with zeros.
struct Growing {
    std::vector<std::uint8_t> bytes;
    sf_count_t position = 0;
};

inline std::vector<std::uint8_t> EncodeTone(int format, double seconds, int channels = 1, int rate = 22050,
                                            double pitch = 440.0) {
    // The callbacks capture nothing, since libsndfile takes plain function pointers; their state
    // arrives through the user pointer.
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* user) { return static_cast<sf_count_t>(static_cast<Growing*>(user)->bytes.size()); };
    // Seeking has to work even when writing, because an encoder may go back to complete its header
    // once the length is known.
    io.seek = [](sf_count_t offset, int whence, void* user) {
        auto& file = *static_cast<Growing*>(user);
        if (whence == SEEK_SET) file.position = offset;
        if (whence == SEEK_CUR) file.position += offset;
        if (whence == SEEK_END) file.position = static_cast<sf_count_t>(file.bytes.size()) + offset;
        return file.position;
    };
    io.read = [](void* to, sf_count_t count, void* user) {
        auto& file = *static_cast<Growing*>(user);
        const auto size = static_cast<sf_count_t>(file.bytes.size());
        // Clamped at both ends: a read near the end comes back short, and one past the end gives 0
        // instead of a negative count.
        const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - file.position));
        if (n > 0) std::memcpy(to, file.bytes.data() + file.position, static_cast<std::size_t>(n));
        file.position += n;
        return n;
    };
    io.write = [](const void* from, sf_count_t count, void* user) {
        auto& file = *static_cast<Growing*>(user);
        // Grows the buffer only when the write passes the end, so rewriting a header leaves the
        // samples after it in place.
        const auto end = static_cast<std::size_t>(file.position + count);
        if (end > file.bytes.size()) file.bytes.resize(end);
        std::memcpy(file.bytes.data() + file.position, from, static_cast<std::size_t>(count));
        file.position += count;
        return count;
    };
    io.tell = [](void* user) { return static_cast<Growing*>(user)->position; };

    Growing file;
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* sound = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    // With no handle yet, a null argument asks libsndfile for the error of the failed open.
    if (!sound) throw std::runtime_error(std::string("test encoder: ") + sf_strerror(nullptr));
    // The fraction is dropped: 1.5 s at 11025 Hz gives 16537 frames, not 16537.5.
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<short> samples(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<short>(8000.0 * std::sin(2.0 * M_PI * pitch * static_cast<double>(i) / rate));
    sf_writef_short(sound, samples.data(), static_cast<sf_count_t>(frames));
    // Closing flushes what the encoder still holds and completes the header, so the bytes may be
    // taken only after it.
    sf_close(sound);
    return file.bytes;
}

inline std::vector<std::uint8_t> Wav(double seconds, int channels = 1, int rate = 22050) {
    return EncodeTone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, seconds, channels, rate);
}
inline std::vector<std::uint8_t> Flac(double seconds, int channels = 1, int rate = 22050) {
    return EncodeTone(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, seconds, channels, rate);
}
// Vorbis is lossy, so decoded samples only approximate the tone; compare them with a tolerance.
inline std::vector<std::uint8_t> Ogg(double seconds, int channels = 1, int rate = 22050) {
    return EncodeTone(SF_FORMAT_OGG | SF_FORMAT_VORBIS, seconds, channels, rate);
}

}  // namespace AudioTest
