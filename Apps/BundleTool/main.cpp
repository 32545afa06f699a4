// corvane-bundle: packs game content into asset bundles and checks them.
//   corvane-bundle pack <content dir> --platform Linux --out <dir>   bundles, manifest and asset-info file into
//   <dir>/Linux/ corvane-bundle list <bundle file>                                 the entries of one bundle
//   corvane-bundle verify <dir>                                      every bundle of <dir> against its asset-info file
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "Apps/CommandLine.h"
#include "BundlePacker.h"
#include <corvane/framework/BaseKit/AssetPlatform.h>
#include <corvane/platform/Bundle/BundleReader.h>
#include <corvane/platform/Log.h>

namespace {

// Exit codes: 2 for an unknown platform name, found before any packing starts, 1 for an exception
// while packing, 0 on success. The options come by value because the progress callback is added to
// this copy.
int RunPack(BundleTool::PackOptions options) {
    if (!Corvane::ParseAssetPlatform(options.platform)) {
        std::cerr << "corvane-bundle: unknown platform \"" << options.platform
                  << "\" (StandaloneOSX, StandaloneWindows, IOS, Android, WebGL, Linux)\n";
        return 2;
    }
    // Asked of stderr, where the progress goes, not of stdout. So a redirected stdout holds only
    // the summary and the terminal still gets the rewriting line.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    // Both formats take the same three arguments. The padding to 40 characters lets a short name
    // overwrite the tail of a longer one, as "\r" moves the cursor back without clearing the line.
    options.progress = [terminal](int index, int count, const std::string& name) {
        // One line that rewrites itself on a terminal; one line per bundle in a log.
        std::fprintf(stderr, terminal ? "\rpacking %d/%d %-40s" : "packing %d/%d %s\n", index, count, name.c_str());
        std::fflush(stderr);
    };
    try {
        const auto packed = BundleTool::Pack(options);
        // The rewriting line has no newline of its own, so it is ended here, and again in the
        // handler below, before other text is printed.
        if (terminal) std::fprintf(stderr, "\n");
        std::uint64_t total = 0;
        // The sum covers the manifest bundle too, since Pack returns it as the last element.
        for (const auto& bundle : packed) total += bundle.size;
        std::cout << "packed " << packed.size() << " bundles (" << total << " bytes) into " << options.outFolder << "/"
                  << options.platform << "\n";
        return 0;
    } catch (const std::exception& e) {
        if (terminal) std::fprintf(stderr, "\n");
        std::cerr << "corvane-bundle: " << e.what() << "\n";
        return 1;
    }
}

// Opening the bundle and printing it share one handler: an exception from either gives one line on
// stderr and exit code 1.
int RunList(const std::string& path) {
    try {
        auto reader = Engine::BundleReader::OpenFile(path);
        std::cout << "bundle " << reader->name() << " (" << reader->fileSize() << " bytes, " << reader->entries().size()
                  << " entries)\n";
        // The size column is the unpacked size. A zstd entry also shows what it takes in the
        // bundle: 1000 bytes packed into 400 print as "1000", then "zstd 400".
        for (const auto& entry : reader->entries())
            std::cout << "  " << Engine::AssetKindName(entry.kind) << "\t" << entry.size << "\t"
                      << (entry.compression == Engine::Compression::Zstd ? "zstd " + std::to_string(entry.storedSize)
                                                                         : std::string("stored"))
                      << "\t" << entry.name << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "corvane-bundle: " << e.what() << "\n";
        return 1;
    }
}

// Each problem becomes one line on stderr. Only an empty list prints "verified" and exits with 0.
int RunVerify(const std::string& folder, const std::string& infoName) {
    const auto problems = BundleTool::Verify(folder, infoName);
    for (const auto& problem : problems)
        std::cerr << "corvane-bundle: " << problem.bundle << ": " << problem.what << "\n";
    if (!problems.empty()) return 1;
    std::cout << "verified " << folder << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Engine::Log::SetEcho(false);
    CLI::App app{"corvane-bundle: pack content into asset bundles, list and verify them"};
    // Exactly one subcommand must be given, which is why the last return of main can run verify
    // without testing for it.
    app.require_subcommand(1);

    // The options below are bound to these variables by reference, so the variables must stay
    // alive until the parse, and they hold the user's values only after it.
    BundleTool::PackOptions options;
    auto* pack = app.add_subcommand("pack", "Build bundles, the manifest bundle and the asset-info file");
    pack->add_option("CONTENT", options.contentFolder, "Source folder: one sub-folder per bundle")->required();
    pack->add_option("--platform", options.platform, "Platform name (the manifest bundle and output sub-folder)")
        ->required();
    pack->add_option("--out", options.outFolder, "Output folder (bundles go to OUT/PLATFORM/)")->required();
    pack->add_option("--info-name", options.infoName, "Base name of the asset-info file")->capture_default_str();
    pack->add_option("--level", options.compressionLevel, "zstd compression level")->capture_default_str();
    bool noCompress = false;
    pack->add_flag("--no-compress", noCompress, "Store every entry uncompressed");

    std::string bundlePath;
    auto* list = app.add_subcommand("list", "List the entries of one bundle");
    list->add_option("BUNDLE", bundlePath, "A bundle file")->required();

    std::string folder;
    // The same default as PackOptions::infoName. A folder packed with another --info-name has to
    // be verified with that name.
    std::string infoName = "AssetBundleInfo";
    auto* verify = app.add_subcommand("verify", "Check every bundle of a folder against its asset-info file");
    verify->add_option("DIR", folder, "A platform folder (holds the asset-info file)")->required();
    verify->add_option("--info-name", infoName, "Base name of the asset-info file")->capture_default_str();

    CORVANE_PARSE_COMMAND_LINE(app, argc, argv);
    if (*pack) {
        // The flag is worded in the negative and so has its own variable; it can be turned into
        // the option only after parsing.
        options.compress = !noCompress;
        return RunPack(options);
    }
    if (*list) return RunList(bundlePath);
    return RunVerify(folder, infoName);
}
