// One way for every program to read its command line: --help prints the options and exits 0, a
// bad argument prints one English line that names it and says what is expected, and exits 2.
// The checks below say their ranges in words ("a number of seconds ≥ 0"), so no error shows a
// type's full range.
#pragma once

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

namespace Corvane::Apps::CommandLine {

inline constexpr int UsageExit = 2;

namespace Detail {

inline std::string Number(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

inline std::optional<double> ParseNumber(const std::string& text) {
    try {
        std::size_t used = 0;
        const double value = std::stod(text, &used);
        if (used != text.size() || !std::isfinite(value)) return std::nullopt;
        return value;
    } catch (...) {
        return std::nullopt;
    }
}

inline const CLI::Option* FindOption(const CLI::App& app, const std::string& name) {
    if (const auto* option = app.get_option_no_throw(name)) return option;
    for (const auto* sub : app.get_subcommands({}))
        if (const auto* option = FindOption(*sub, name)) return option;
    return nullptr;
}

// "Could not convert: --bots = 1.5" → "--bots: expected a whole number, got "1.5"".
inline std::string Conversion(const CLI::App& app, const std::string& message) {
    const std::string prefix = "Could not convert: ";
    const auto equals = message.find(" = ");
    if (message.rfind(prefix, 0) != 0 || equals == std::string::npos) return message;
    const std::string name = message.substr(prefix.size(), equals - prefix.size());
    const std::string value = message.substr(equals + 3);
    const auto* option = FindOption(app, name);
    std::string expected = "a value of another kind";
    if (option) {
        const std::string type = option->get_type_name();
        if (type.rfind("UINT", 0) == 0)
            expected = "a whole number ≥ 0";
        else if (type.rfind("INT", 0) == 0)
            expected = "a whole number";
        else if (type.rfind("FLOAT", 0) == 0)
            expected = "a number";
    }
    return name + ": expected " + expected + ", got \"" + value + "\"";
}

inline bool IsSubcommand(const CLI::App& app, const std::string& name) {
    for (const auto* sub : app.get_subcommands({}))
        if (sub->check_name(name)) return true;
    return false;
}

}  // namespace Detail

// `what` names the kind of value, e.g. "a number of seconds"; the description adds the bounds.
inline CLI::Validator AtLeast(double low, std::string what) {
    const std::string expected = what + " ≥ " + Detail::Number(low);
    return CLI::Validator(
        [low, expected](std::string& text) -> std::string {
            const auto value = Detail::ParseNumber(text);
            if (!value || *value < low) return "expected " + expected + ", got \"" + text + "\"";
            return {};
        },
        expected);
}

inline CLI::Validator Above(double low, std::string what) {
    const std::string expected = what + " > " + Detail::Number(low);
    return CLI::Validator(
        [low, expected](std::string& text) -> std::string {
            const auto value = Detail::ParseNumber(text);
            if (!value || *value <= low) return "expected " + expected + ", got \"" + text + "\"";
            return {};
        },
        expected);
}

inline CLI::Validator Between(double low, double high, std::string what) {
    const std::string expected = what + " from " + Detail::Number(low) + " to " + Detail::Number(high);
    return CLI::Validator(
        [low, high, expected](std::string& text) -> std::string {
            const auto value = Detail::ParseNumber(text);
            if (!value || *value < low || *value > high) return "expected " + expected + ", got \"" + text + "\"";
            return {};
        },
        expected);
}

inline CLI::Validator Port() { return Between(0, 65535, "a UDP port"); }

inline CLI::Validator ExistingFile() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            std::error_code error;
            if (std::filesystem::is_regular_file(text, error)) return {};
            if (std::filesystem::exists(text, error)) return "expected a file, \"" + text + "\" is not one";
            return "expected an existing file, \"" + text + "\" does not exist";
        },
        "an existing file");
}

// `allowEmpty`: an empty value is a choice of its own (e.g. "none").
inline CLI::Validator ExistingFolder(bool allowEmpty = false) {
    return CLI::Validator(
        [allowEmpty](std::string& text) -> std::string {
            if (allowEmpty && text.empty()) return {};
            std::error_code error;
            if (std::filesystem::is_directory(text, error)) return {};
            if (std::filesystem::exists(text, error)) return "expected a folder, \"" + text + "\" is not one";
            return "expected an existing folder, \"" + text + "\" does not exist";
        },
        "an existing folder");
}

// Parses; returns the exit code when the program should stop now (0 after --help), nothing when
// it should go on.
inline std::optional<int> Parse(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
        return std::nullopt;
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        const std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : app.get_name();
        std::string message = error.what();
        // CLI11 asks for a missing subcommand before it looks at what was given instead.
        if (dynamic_cast<const CLI::RequiredError*>(&error) && !app.get_subcommands({}).empty() &&
            (argc == 1 || !Detail::IsSubcommand(app, argv[1]))) {
            std::string names;
            for (const auto* sub : app.get_subcommands({})) names += (names.empty() ? "" : " or ") + sub->get_name();
            message = argc == 1 ? "a command is required: " + names
                      : argv[1][0] == '-'
                          ? std::string("unknown option \"") + argv[1] + "\": expected a command, " + names
                          : std::string("unknown command \"") + argv[1] + "\": expected " + names;
        }
        if (dynamic_cast<const CLI::ConversionError*>(&error)) message = Detail::Conversion(app, message);
        for (const char* extras :
             {"The following arguments were not expected: ", "The following argument was not expected: "})
            if (message.rfind(extras, 0) == 0)
                message = "unknown argument " + message.substr(std::string(extras).size());
        std::fprintf(stderr, "%s: %s (--help lists the options)\n", program.c_str(), message.c_str());
        return UsageExit;
    }
}

}  // namespace Corvane::Apps::CommandLine

// In main(): stops the program with the exit code Parse gives.
#define CORVANE_PARSE_COMMAND_LINE(app, argc, argv)                                                               \
    do {                                                                                                          \
        if (const auto corvaneExit_ = ::Corvane::Apps::CommandLine::Parse(app, argc, argv)) return *corvaneExit_; \
    } while (0)
