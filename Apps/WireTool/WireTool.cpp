// corvane-wire: a debugging aid for network traffic.
//   corvane-wire hash TEXT      the name hash and the 16-bit message id of TEXT
//   corvane-wire decode HEX     a batch as JSON lines: the timestamp, then each message
//   corvane-wire encode         JSON lines on standard input (as decode prints them) -> batch hex
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "Apps/CommandLine.h"
#include <corvane/net/wire/Hex.h>
#include <corvane/net/wire/NetworkMessage.h>
#include <corvane/platform/Log.h>
#include "WireCodec.h"

int main(int argc, char** argv) {
    Engine::Log::SetEcho(false);
    CLI::App app{"corvane-wire: hash message names, decode and encode batches of framework messages"};
    app.require_subcommand(1);

    std::string text;
    auto* hash = app.add_subcommand("hash", "Print GetHashByName of TEXT and its low 16 bits (the message id)");
    hash->add_option("TEXT", text, "A full type name (e.g. Corvane.Net.PingMessage) or a method key")->required();

    std::string hex;
    auto* decode = app.add_subcommand("decode", "Decode one batch given as hex; prints JSON lines");
    decode->add_option("HEX", hex, "The batch bytes (separators ' ', '-', ':' allowed)")->required();

    // No pointer is kept: one subcommand is required, so encode is what remains once hash and
    // decode have been ruled out.
    app.add_subcommand("encode", "Read JSON lines of messages from standard input; print the batch as hex");

    CORVANE_PARSE_COMMAND_LINE(app, argc, argv);

    if (*hash) {
        // The cast keeps the low 16 bits as the message id: a hash of 0x12345678 gives 0x5678,
        // printed as 22136.
        const std::uint32_t value = Corvane::Net::NetworkMessage::GetHashByName(text);
        std::cout << nlohmann::json{{"text", text}, {"hash", value}, {"id", static_cast<std::uint16_t>(value)}}.dump()
                  << "\n";
        return 0;
    }
    if (*decode) {
        // Declared outside the try because the segment handed to DecodeBatch refers to these
        // bytes.
        std::vector<std::uint8_t> bytes;
        try {
            bytes = Corvane::Net::ParseHex(hex);
        } catch (const std::exception& e) {
            std::cerr << "corvane-wire: " << e.what() << "\n";
            return 2;
        }
        std::vector<nlohmann::json> lines;
        const bool complete = WireTool::DecodeBatch(Corvane::Net::ArraySegment(bytes), lines);
        // Printed even when decoding stopped early: the messages before the fault come first and
        // the error object last. The exit code is then 1, while unreadable hex gives 2.
        for (const auto& line : lines) std::cout << line.dump() << "\n";
        return complete ? 0 : 1;
    }
    WireTool::BatchEncoder encoder;
    std::string line;
    int number = 0;
    while (std::getline(std::cin, line)) {
        // Blank lines are counted as well, so the number in an error message matches the line in
        // the input.
        ++number;
        // getline removes only the line feed, so "\r" is listed to make empty lines with Windows
        // endings count as blank.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        try {
            encoder.Add(nlohmann::json::parse(line));
        } catch (const std::exception& e) {
            std::cerr << "corvane-wire: line " << number << ": " << e.what() << "\n";
            return 2;
        }
    }
    // The batch is printed only after every line was accepted; a bad line ends the run with
    // nothing on stdout. Input without any lines still gives 16 hex digits, the 8 bytes of
    // timestamp 0.
    const auto batch = encoder.Finish();
    std::cout << WireTool::ToHex(batch.data(), batch.size()) << "\n";
    return 0;
}
