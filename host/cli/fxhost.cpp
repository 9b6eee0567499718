// fxhost (FINALE.EXE on Windows): the substitute host's command line.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "alertwatcher.h"
#include "exporttable.h"
#include "host.h"
#include "musicxmlexport.h"
#include "notespacing.h"
#ifdef FXHOST_READS_SCORES
#include "musicxmlimport.h"
#endif
#include "picture.h"
#include "pluginmodule.h"
#include "validate.h"

#ifndef _WIN32
// The stand-in platform layer of a plug-in finds its host through this one exported object.
extern "C" {
__attribute__((visibility("default"))) fxplatform::HostInterface FXHostPlatformInterface{};
}
#endif

namespace {

const char usage[] =
    "usage:\n"
    "  fxhost items  --plugin FILE\n"
    "  fxhost invoke --plugin FILE [--item N] DOCUMENT SELECTION [HOST] [OUTPUT]\n"
    "  fxhost space  DOCUMENT SELECTION [OUTPUT]\n"
    "  fxhost validate --plugin FILE [--level 1-10] [--seed N] [--junit FILE]   checks any plug-in\n"
    "  fxhost dump   DOCUMENT                       what the framework sees, as JSON\n"
    "DOCUMENT   --score FILE.musicxml  |  --measures N [--staves S]\n"
    "SELECTION  --select M1-M2 [--slots S1-S2] [--from POS] [--to POS]   (default: whole measures)\n"
    "HOST       --version CODE  --without FX_Name,...  --trace FILE\n"
    "OUTPUT     --out FILE.musicxml|FILE.mxl  --picture FILE.svg\n";

struct UsageError {
    std::string message;
};

// Input that cannot be used, such as a score that does not read: the message alone, no usage.
struct InputError {
    std::string message;
};

// Options as given: each takes one value.
class Options {
public:
    Options(int argc, char** argv, int first, const std::vector<std::string>& known) {
        for (int i = first; i < argc; ++i) {
            const std::string name = argv[i];
            if (std::find(known.begin(), known.end(), name) == known.end())
                throw UsageError{"unknown option " + name};
            if (i + 1 >= argc) throw UsageError{name + " needs a value"};
            if (values_.count(name)) throw UsageError{name + " is given twice"};
            values_[name] = argv[++i];
        }
    }
    std::optional<std::string> Get(const std::string& name) const {
        auto found = values_.find(name);
        if (found == values_.end()) return std::nullopt;
        return found->second;
    }

private:
    std::map<std::string, std::string> values_;
};

long long Number(const std::string& option, const std::string& text, long long low, long long high) {
    std::size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used, 0);
    } catch (...) {
        used = 0;
    }
    if (used != text.size() || text.empty()) throw UsageError{option + ": not a number: " + text};
    if (value < low || value > high)
        throw UsageError{option + ": " + text + " is outside " + std::to_string(low) + " to " +
                         std::to_string(high)};
    return value;
}

std::pair<int, int> Range(const std::string& option, const std::string& text, int low, int high) {
    const std::size_t dash = text.find('-', 1);
    const std::string first = dash == std::string::npos ? text : text.substr(0, dash);
    const std::string last = dash == std::string::npos ? text : text.substr(dash + 1);
    const int from = int(Number(option, first, low, high));
    const int to = int(Number(option, last, low, high));
    if (from > to) throw UsageError{option + ": " + text + " runs backwards"};
    return {from, to};
}

// A score from a file; what the document leaves out of it or holds otherwise is told on one line.
fxhost::Document ReadScore(const std::string& path) {
#ifdef FXHOST_READS_SCORES
    fxhost::ScoreImport score = fxhost::ImportScoreFile(path);
    if (!score.document) throw InputError{score.error};
    if (const std::string summary = score.Summary(); !summary.empty())
        std::cerr << "fxhost: " << path << ": " << summary << "\n";
    return std::move(*score.document);
#else
    (void)path;
    throw UsageError{"--score: reading scores is not part of this build; use --measures"};
#endif
}

fxhost::Document MakeDocument(const Options& options) {
    const auto score = options.Get("--score");
    const auto measures = options.Get("--measures");
    if (score && (measures || options.Get("--staves")))
        throw UsageError{"--score takes the place of --measures and --staves"};
    if (!score && !measures) throw UsageError{"a document is needed: --score FILE or --measures N"};
    fxhost::Document document;
    if (score) {
        document = ReadScore(*score);
    } else {
        const int generated = int(Number("--measures", *measures, 1, 32767));
        const int generatedStaves = int(Number("--staves", options.Get("--staves").value_or("1"), 1, 256));
        document = fxhost::GenerateDocument(generated, generatedStaves);
    }
    const int count = std::max(document.MeasureCount(), 1);
    const int staves = std::max(document.SlotCount(), 1);

    auto [firstMeasure, lastMeasure] =
        Range("--select", options.Get("--select").value_or("1-" + std::to_string(count)), 1, count);
    auto [firstSlot, lastSlot] =
        Range("--slots", options.Get("--slots").value_or("1-" + std::to_string(staves)), 1, staves);
    const auto from = std::int32_t(Number("--from", options.Get("--from").value_or("0"), 0, 0x7FFFFFFF));
    const auto to = std::int32_t(Number("--to", options.Get("--to").value_or("0x7FFFFFFF"), 0, 0x7FFFFFFF));
    document.Select(firstMeasure, lastMeasure, firstSlot, lastSlot, from, to);
    return document;
}

std::vector<std::int16_t> Widths(const fxhost::Document& document) {
    std::vector<std::int16_t> widths;
    for (int measure = 1; measure <= document.MeasureCount(); ++measure)
        widths.push_back(document.MeasureWidth(measure));
    return widths;
}

void PrintWidths(const std::vector<std::int16_t>& before, const fxhost::Document& document) {
    for (std::size_t i = 0; i < before.size(); ++i)
        std::cout << "measure " << i + 1 << ": width " << before[i] << " -> "
                  << document.MeasureWidth(int(i) + 1) << "\n";
}

// A file the command could not write ends the command with its message.
void Require(const char* option, const fxhost::FileResult& result) {
    if (!result) throw InputError{std::string(option) + ": " + result.error};
}

// The document as it is now, for --out.
void WriteOut(const Options& options, const fxhost::Document& document) {
    if (auto out = options.Get("--out")) Require("--out", fxhost::WriteScore(*out, document));
}

int Items(const Options& options) {
    const auto path = options.Get("--plugin");
    if (!path) throw UsageError{"items needs --plugin FILE"};
    fxhost::Host host;
#ifndef _WIN32
    FXHostPlatformInterface = host.PlatformInterface();
#endif
    fxhost::PluginModule plugin(*path);
    if (!plugin.Loaded() || !plugin.Start(host.Version())) {
        std::cerr << "fxhost: " << plugin.Error() << "\n";
        return 1;
    }
    const auto items = plugin.Enumerate();
    if (plugin.terminate) plugin.terminate(0);
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::cout << "item " << i << "\n"
                  << "  name: " << items[i].displayName << "\n"
                  << "  description: " << items[i].description << "\n"
                  << "  menu: " << items[i].menuText << "\n";
    }
    return 0;
}

int Invoke(const Options& options) {
    const auto path = options.Get("--plugin");
    if (!path) throw UsageError{"invoke needs --plugin FILE"};
    fxhost::Document document = MakeDocument(options);
    const int item = int(Number("--item", options.Get("--item").value_or("0"), 0, 255));

    fxhost::Host host;
    if (auto version = options.Get("--version"))
        host.SetVersion(std::uint32_t(Number("--version", *version, 0, 0xFFFFFFFFLL)));
    if (auto without = options.Get("--without")) {
        std::stringstream names(*without);
        for (std::string name; std::getline(names, name, ',');) {
            if (!host.Service(name)) throw UsageError{"--without: the host has no service " + name};
            host.Withhold(name);
            if (!fxhost::HideExport(name)) throw UsageError{"--without: cannot withhold " + name};
        }
    }
    const auto picture = options.Get("--picture");
    // The score as loaded, kept for the picture.
    const fxhost::Document loaded = picture ? document : fxhost::Document{};
    host.SetCurrent(host.Open(std::move(document)));
#ifndef _WIN32
    FXHostPlatformInterface = host.PlatformInterface();
#endif

    fxhost::PluginModule plugin(*path);
    if (!plugin.Loaded() || !plugin.Start(host.Version())) {
        std::cerr << "fxhost: " << plugin.Error() << "\n";
        return 1;
    }
    if (!plugin.invoke) {
        std::cerr << "fxhost: " << *path << " has no FinaleExtensionInvoke\n";
        return 1;
    }
    if (int(plugin.Enumerate().size()) <= item) {
        std::cerr << "fxhost: the plug-in has no menu item " << item << "\n";
        return 1;
    }

    const auto before = Widths(host.Current());
    EREGION selection = host.Current().selection;
    std::uint32_t result = 0;
    {
        fxhost::AlertWatcher watcher(host);
        result = plugin.invoke(nullptr, std::uint32_t(item), &selection, 0);
    }
    if (plugin.terminate) plugin.terminate(0);

    std::cout << "result: " << result << "\n";
    for (const fxhost::Alert& alert : host.Alerts())
        std::cout << "alert: " << alert.caption << ": " << alert.text << "\n";
    PrintWidths(before, host.Current());
    WriteOut(options, host.Current());
    if (picture) {
        // The host's spacing alone on the same selection, beside what the plug-in left.
        fxhost::Document spaced = loaded;
        fxhost::ApplyNoteSpacing(spaced);
        Require("--picture", fxhost::WritePicture(*picture, {{"As loaded", &loaded},
                                                             {"After the host's note spacing alone", &spaced},
                                                             {"After Measure Spacing", &host.Current()}}));
    }
    if (auto tracePath = options.Get("--trace")) {
        std::string trace;
        for (const std::string& line : host.Trace()) trace += line + "\n";
        Require("--trace", fxhost::WriteWholeFile(*tracePath, trace));
    }
    return 0;
}

// Prints what the framework sees in the document, through the dump plug-in beside the host.
int Dump(const Options& options) {
    fxhost::Host host;
    host.SetRecording(false);
    host.SetCurrent(host.Open(MakeDocument(options)));
#ifndef _WIN32
    FXHostPlatformInterface = host.PlatformInterface();
#endif
    fxhost::PluginModule dumper(fxhost::HostProgramFolder() + FX_DUMP_PLUGIN);
    if (!dumper.Loaded() || !dumper.Start(host.Version()) || !dumper.invoke) {
        std::cerr << "fxhost: " << (dumper.Error().empty() ? "the dump plug-in cannot run" : dumper.Error())
                  << "\n";
        return 1;
    }
    EREGION selection = host.Current().WholeDocument();
    dumper.invoke(nullptr, 0, &selection, 0);
    if (dumper.terminate) dumper.terminate(0);
    return 0;
}

int Space(const Options& options) {
    fxhost::Document document = MakeDocument(options);
    const fxhost::Document loaded = document;
    const auto before = Widths(document);
    fxhost::ApplyNoteSpacing(document);
    PrintWidths(before, document);
    WriteOut(options, document);
    if (auto picture = options.Get("--picture")) {
        Require("--picture", fxhost::WritePicture(*picture, {{"As loaded", &loaded},
                                                             {"After the host's note spacing", &document}}));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The same bytes on every platform: no carriage returns added to the output.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const std::vector<std::string> documentOptions = {"--score", "--measures", "--staves", "--select",
                                                      "--slots", "--from",     "--to",     "--picture"};
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "items") return Items(Options(argc, argv, 2, {"--plugin"}));
        if (command == "invoke") {
            std::vector<std::string> known = documentOptions;
            known.insert(known.end(), {"--plugin", "--item", "--version", "--without", "--trace", "--out"});
            return Invoke(Options(argc, argv, 2, known));
        }
        if (command == "space") {
            std::vector<std::string> known = documentOptions;
            known.push_back("--out");
            return Space(Options(argc, argv, 2, known));
        }
        if (command == "validate" || command == fxhost::ValidateCheckCommand)
            return fxhost::ValidateMain(argc, argv);
        if (command == "dump") return Dump(Options(argc, argv, 2, documentOptions));
        throw UsageError{command.empty() ? "no command given" : "unknown command " + command};
    } catch (const UsageError& error) {
        std::cerr << "fxhost: " << error.message << "\n" << usage;
        return 2;
    } catch (const InputError& error) {
        std::cerr << "fxhost: " << error.message << "\n";
        return 1;
    }
}
