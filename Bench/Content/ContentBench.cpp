// corvane-content-bench: reading assets out of bundles against reading the same bytes from plain
// files with read(), measured in one run, and instantiating a large template.
//   ratio <case> bundle/file = x     file time / bundle time (1 = as fast as plain files)
// Cases: one 50 MB entry and 10 000 small entries, each stored and zstd-compressed. Files and
// bundles are read once before timing so both come from the page cache; each figure is the best
// of several rounds. Options: --rounds N (default 5), --quick (smaller data, for a smoke run).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <corvane/platform/Application.h>
#include <corvane/platform/Behaviour.h>
#include <corvane/platform/Bundle/BundleReader.h>
#include <corvane/platform/Bundle/BundleWriter.h>
#include <corvane/platform/Bundle/ObjectData.h>
#include <corvane/platform/IO/File.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/SceneObject.h>

namespace ContentBench {

// A component with a few fields of common kinds, as a game object would carry.
class Marker : public Engine::Behaviour {
public:
    using ReflectedBases = Engine::Bases<Engine::Behaviour, Engine::Component, Engine::Object>;
    // These names are the keys that MakeTemplate writes under "fields", so renaming one means
    // changing it there too.
    static void Reflect(Engine::TypeBuilder<Marker>& type) {
        type.Field("id", &Marker::id).Field("weight", &Marker::weight).Field("tag", &Marker::tag);
    }
    int id = 0;
    float weight = 0;
    std::string tag;
};

}  // namespace ContentBench

ENGINE_TYPE("ContentBench", ContentBench::Marker);

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Text-like bytes: compressible about 3:1, like most game data.
Bytes MakeData(std::size_t size, std::uint32_t seed) {
    static const char* words[] = {"player", "level", "item", "sword", "shield", "potion", "quest",
                                  "gold",   "enemy", "boss", "map",   "tile",   "spawn",  "health"};
    // The standard fixes the output of mt19937, and plain remainders are used instead of a library
    // distribution, so a given seed produces the same bytes with any standard library.
    std::mt19937 random(seed);
    Bytes data;
    data.reserve(size);
    while (data.size() < size) {
        const char* w = words[random() % std::size(words)];
        data.insert(data.end(), w, w + std::strlen(w));
        data.push_back(static_cast<std::uint8_t>('0' + random() % 10));
        // Three remainders out of four are nonzero, so about one word in four ends its line.
        data.push_back(static_cast<std::uint8_t>(random() % 4 ? ' ' : '\n'));
    }
    // The last word usually runs past the requested size; cutting it off gives exactly size bytes.
    data.resize(size);
    return data;
}

// The plain-file side of each comparison. Its time covers opening, sizing, allocating and
// zero-filling the buffer and reading, since all of that happens inside the measured call. A
// failure aborts, so no figure can come from a partial read.
Bytes ReadFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    const off_t size = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, 0, SEEK_SET);
    Bytes data(static_cast<std::size_t>(size));
    std::size_t done = 0;
    // One read() may return fewer bytes than asked for, so it is repeated from where the last one
    // ended. A return of 0 before the buffer is full means the file got shorter, and counts as a
    // failure.
    while (done < data.size()) {
        const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return data;
}

// Returns the shortest round in seconds, because other activity on the machine can only make a
// round longer. It needs at least one round, which main ensures; with none it would return the
// starting value 1e30.
double Best(int rounds, const std::function<std::size_t()>& run) {
    double best = 1e30;
    // Writing each result to a volatile variable gives the work a visible effect, so the optimiser
    // cannot drop it.
    volatile std::size_t sink = 0;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        sink = sink + run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// The ratio divides file time by bundle time, so higher is better for the bundle: 20 ms for files
// against 25 ms for the bundle prints 0.80. Both sides run once untimed first, so neither is
// charged for loading from disk.
void Compare(const char* name, int rounds, const std::function<std::size_t()>& file,
             const std::function<std::size_t()>& bundle) {
    file();
    bundle();  // warm the page cache
    const double fileSeconds = Best(rounds, file);
    const double bundleSeconds = Best(rounds, bundle);
    std::printf("%-14s file %8.2f ms  bundle %8.2f ms\n", name, fileSeconds * 1e3, bundleSeconds * 1e3);
    std::printf("ratio %s bundle/file = %.2f\n", name, fileSeconds / bundleSeconds);
}

void Write(const std::string& path, const Bytes& bytes) {
    if (!Engine::File::WriteAtomic(path, bytes)) std::abort();
}

// A tree of `count` objects: a root with groups of ten children, each with a component.
nlohmann::json MakeTemplate(int count) {
    // count includes the root and the groups themselves. For 1000, the root leaves 999: 99 full
    // groups of one group object and 9 items take 990, and a last group with 8 items takes the
    // other 9.
    nlohmann::json root{{"name", "Root"}, {"children", nlohmann::json::array()}};
    int made = 1;
    while (made < count) {
        nlohmann::json group{{"name", "Group" + std::to_string(made)}, {"children", nlohmann::json::array()}};
        ++made;
        // The second condition cuts the last group short when count is reached. made goes up with
        // each item, so every item gets its own name, position and id.
        for (int i = 0; i < 9 && made < count; ++i, ++made)
            group["children"].push_back(
                {{"name", "Item" + std::to_string(made)},
                 {"transform", {{"position", {made, 0, 1}}}},
                 {"components",
                  {{{"type", "ContentBench.Marker"}, {"fields", {{"id", made}, {"weight", 0.5}, {"tag", "t"}}}}}}});
        // Added only once it is full, because push_back stores a copy and later changes to group
        // would not reach the tree.
        root["children"].push_back(group);
    }
    return root;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        // The value after --rounds is consumed by ++i. Text that is not a number gives 0 from atoi
        // and is raised to 1 round; --rounds as the last argument is ignored.
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        if (std::strcmp(argv[i], "--quick") == 0) quick = true;
    }
    Engine::Log::SetEcho(false);
    const std::size_t largeSize = quick ? (5u << 20) : (50u << 20);
    const int smallCount = quick ? 1000 : 10000;
    const std::size_t smallSize = 2048;

    // The process id keeps runs at the same time apart; a folder left behind under the same id is
    // removed before use.
    const fs::path folder = fs::temp_directory_path() / ("corvane-content-bench-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "small");

    const Bytes large = MakeData(largeSize, 1);
    Write((folder / "large.bin").string(), large);
    std::vector<std::string> smallPaths;
    std::vector<Bytes> small;
    for (int i = 0; i < smallCount; ++i) {
        // Each item has its own seed, starting at 100, and so its own content. The bytes stay in
        // memory because the bundles below are built from the same data as the files.
        small.push_back(MakeData(smallSize, 100 + i));
        smallPaths.push_back((folder / "small" / ("item" + std::to_string(i))).string());
        Write(smallPaths.back(), small.back());
    }
    // Makes four bundles from the same data, large and small, each stored and compressed, so the
    // only difference within a pair is the compression.
    for (bool compress : {false, true}) {
        Engine::BundleWriter largeWriter("large");
        largeWriter.Add("large", Engine::AssetKind::Bytes, large, compress);
        Write((folder / (compress ? "large.zst" : "large.bundle")).string(), largeWriter.Finish(3));
        Engine::BundleWriter smallWriter("small");
        for (int i = 0; i < smallCount; ++i)
            smallWriter.Add("item" + std::to_string(i), Engine::AssetKind::Bytes, small[i], compress);
        Write((folder / (compress ? "small.zst" : "small.bundle")).string(), smallWriter.Finish(3));
    }

    std::printf("large entry %zu MB, %d small entries of %zu bytes, best of %d rounds\n", largeSize >> 20, smallCount,
                smallSize, rounds);
    auto fileLarge = [&] { return ReadFile((folder / "large.bin").string()).size(); };
    auto fileSmall = [&] {
        std::size_t total = 0;
        for (const auto& path : smallPaths) total += ReadFile(path).size();
        return total;
    };
    auto bundleLarge = [&](const char* file) {
        // file is captured by value because the parameter is gone by the time the returned
        // function runs; folder lives in main and can be taken by reference. The bundle is opened
        // anew in every round, so opening it counts towards its time, as it does for plain files.
        return [&, file] {
            auto reader = Engine::BundleReader::OpenFile((folder / file).string());
            return reader->Read("large").size();
        };
    };
    auto bundleSmall = [&](const char* file) {
        return [&, file] {
            auto reader = Engine::BundleReader::OpenFile((folder / file).string());
            std::size_t total = 0;
            // Goes through the reader's own entry list, so no entry is looked up by name here,
            // unlike in the large case.
            for (const auto& entry : reader->entries()) total += reader->Read(entry).size();
            return total;
        };
    };
    Compare("large", rounds, fileLarge, bundleLarge("large.bundle"));
    Compare("small", rounds, fileSmall, bundleSmall("small.bundle"));
    // The compressed bundles are measured against the same uncompressed files, so decompression
    // counts fully against the bundle.
    Compare("large-zstd", rounds, fileLarge, bundleLarge("large.zst"));
    Compare("small-zstd", rounds, fileSmall, bundleSmall("small.zst"));
    std::printf("bundle sizes: large %ju / %ju bytes zstd, small %ju / %ju bytes zstd\n",
                static_cast<std::uintmax_t>(fs::file_size(folder / "large.bundle")),
                static_cast<std::uintmax_t>(fs::file_size(folder / "large.zst")),
                static_cast<std::uintmax_t>(fs::file_size(folder / "small.bundle")),
                static_cast<std::uintmax_t>(fs::file_size(folder / "small.zst")));

    // Template instantiation: a parsed 1000-object template built into live objects.
    Engine::Application::Reset();
    // Generated and parsed before the clock starts, so the timing covers only instantiating and
    // destroying.
    const auto tree = Engine::ObjectData::FromJson(MakeTemplate(1000));
    const int copies = quick ? 5 : 50;
    const auto start = Clock::now();
    for (int i = 0; i < copies; ++i) {
        // Each copy is destroyed and flushed before the next is built, so copies do not pile up
        // and the teardown is part of the measured time.
        Engine::Object::Destroy(tree.Instantiate());
        Engine::Object::FlushDestroyed();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // With 50 copies in 0.5 s this prints 1000 * 50 / 0.5 = 100000 objects per second.
    std::printf("template 1000 objects: %.0f objects/s (instantiate and destroy, %d copies)\n",
                1000.0 * copies / seconds, copies);
    fs::remove_all(folder);
    return 0;
}
