// fxhost items, invoke, space and dump: the host with a plug-in on a document, or with its own
// note spacing alone.
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "alertwatcher.h"
#include "commands.h"
#include "exporttable.h"
#include "host.h"
#include "musicxmlexport.h"
#include "notespacing.h"
#include "options.h"
#ifdef FXHOST_READS_SCORES
#include "musicxmlimport.h"
#endif
#include "picture.h"
#include "pluginmodule.h"

#ifndef _WIN32
// The stand-in platform layer of a plug-in finds its host through this one exported object.
extern "C" {
__attribute__((visibility("default"))) fxplatform::HostInterface FXHostPlatformInterface{};
}
#endif

namespace fxhost::cli {

const char hostUsage[] =
    "usage:\n"
    "  fxhost items  --plugin FILE\n"
    "  fxhost invoke --plugin FILE [--item N] DOCUMENT SELECTION [HOST] [OUTPUT]\n"
    "  fxhost space  DOCUMENT SELECTION [OUTPUT]\n"
    "  fxhost validate --plugin FILE [--level 1-10] [--seed N] [--junit FILE]   checks any plug-in\n"
    "  fxhost dump   DOCUMENT                       what the framework sees, as JSON\n"
    "DOCUMENT   --score FILE.musicxml  |  --measures N [--staves S]\n"
    "SELECTION  --select M1-M2 [--slots S1-S2] [--from POS] [--to POS]   (default: whole measures)\n"
    "HOST       --version CODE  --without FX_Name,...  --trace FILE\n"
    "OUTPUT     --out FILE.musicxml  --picture FILE.svg\n";

namespace {

const std::vector<Option> documentOptions = {{"--score"}, {"--measures"}, {"--staves"}, {"--select"},
                                             {"--slots"}, {"--from"},     {"--to"},     {"--picture"}};

std::vector<Option> With(std::vector<Option> options, const std::vector<Option>& more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

// A score from a file; what the document leaves out of it is told on one line.
Document ReadScore(const std::string& path) {
#ifdef FXHOST_READS_SCORES
    ScoreImport score = ImportScoreFile(path);
    if (!score.document) throw InputError{score.error};
    if (!score.skipped.empty()) std::cerr << "fxhost: " << path << ": skipped " << score.skipped << "\n";
    return std::move(*score.document);
#else
    (void)path;
    throw UsageError{"--score: reading scores is not part of this build; use --measures"};
#endif
}

Document MakeDocument(const Options& options) {
    const auto score = options.Get("--score");
    const auto measures = options.Get("--measures");
    if (score && (measures || options.Get("--staves")))
        throw UsageError{"--score takes the place of --measures and --staves"};
    if (!score && !measures) throw UsageError{"a document is needed: --score FILE or --measures N"};
    Document document;
    if (score) {
        document = ReadScore(*score);
    } else {
        const int generated = int(Number("--measures", *measures, 1, 32767));
        const int generatedStaves = int(Number("--staves", options.Get("--staves").value_or("1"), 1, 256));
        document = GenerateDocument(generated, generatedStaves);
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

std::vector<std::int16_t> Widths(const Document& document) {
    std::vector<std::int16_t> widths;
    for (int measure = 1; measure <= document.MeasureCount(); ++measure)
        widths.push_back(document.MeasureWidth(measure));
    return widths;
}

void PrintWidths(const std::vector<std::int16_t>& before, const Document& document) {
    for (std::size_t i = 0; i < before.size(); ++i)
        std::cout << "measure " << i + 1 << ": width " << before[i] << " -> "
                  << document.MeasureWidth(int(i) + 1) << "\n";
}

// A file the command could not write ends the command with its message.
void Require(const char* option, const FileResult& result) {
    if (!result) throw InputError{std::string(option) + ": " + result.error};
}

// The document as it is now, for --out.
void WriteOut(const Options& options, const Document& document) {
    if (auto out = options.Get("--out")) Require("--out", WriteScore(*out, document));
}

// The plug-in at the path, loaded for the host and started with its version code.
std::unique_ptr<PluginModule> StartPlugin(Host& host, const std::string& path) {
#ifndef _WIN32
    FXHostPlatformInterface = host.PlatformInterface();
#endif
    auto plugin = std::make_unique<PluginModule>(path);
    if (!plugin->Loaded() || !plugin->Start(host.Version()))
        throw InputError{plugin->Error().empty() ? path + " cannot run" : plugin->Error()};
    return plugin;
}

std::string RequiredPlugin(const Options& options, const char* command) {
    const auto path = options.Get("--plugin");
    if (!path) throw UsageError{std::string(command) + " needs --plugin FILE"};
    return *path;
}

}  // namespace

int Items(const Arguments& arguments) {
    const Options options(arguments, {{"--plugin"}});
    const std::string path = RequiredPlugin(options, "items");
    Host host;
    const auto plugin = StartPlugin(host, path);
    const auto items = plugin->Enumerate();
    if (plugin->terminate) plugin->terminate(0);
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::cout << "item " << i << "\n"
                  << "  name: " << items[i].displayName << "\n"
                  << "  description: " << items[i].description << "\n"
                  << "  menu: " << items[i].menuText << "\n";
    }
    return 0;
}

int Invoke(const Arguments& arguments) {
    const Options options(
        arguments, With(documentOptions,
                        {{"--plugin"}, {"--item"}, {"--version"}, {"--without"}, {"--trace"}, {"--out"}}));
    const std::string path = RequiredPlugin(options, "invoke");
    Document document = MakeDocument(options);
    const int item = int(Number("--item", options.Get("--item").value_or("0"), 0, 255));

    Host host;
    if (auto version = options.Get("--version"))
        host.SetVersion(std::uint32_t(Number("--version", *version, 0, 0xFFFFFFFFLL)));
    if (auto without = options.Get("--without")) {
        for (const std::string& name : List(*without)) {
            if (!host.Service(name)) throw UsageError{"--without: the host has no service " + name};
            host.Withhold(name);
            if (!HideExport(name)) throw UsageError{"--without: cannot withhold " + name};
        }
    }
    const auto picture = options.Get("--picture");
    // The score as loaded, kept for the picture.
    const Document loaded = picture ? document : Document{};
    host.SetCurrent(host.Open(std::move(document)));

    const auto plugin = StartPlugin(host, path);
    if (!plugin->invoke) throw InputError{path + " has no FinaleExtensionInvoke"};
    if (int(plugin->Enumerate().size()) <= item)
        throw InputError{"the plug-in has no menu item " + std::to_string(item)};

    const auto before = Widths(host.Current());
    EREGION selection = host.Current().selection;
    std::uint32_t result = 0;
    {
        AlertWatcher watcher(host);
        result = plugin->invoke(nullptr, std::uint32_t(item), &selection, 0);
    }
    if (plugin->terminate) plugin->terminate(0);

    std::cout << "result: " << result << "\n";
    for (const Alert& alert : host.Alerts())
        std::cout << "alert: " << alert.caption << ": " << alert.text << "\n";
    PrintWidths(before, host.Current());
    WriteOut(options, host.Current());
    if (picture) {
        // The host's spacing alone on the same selection, beside what the plug-in left.
        Document spaced = loaded;
        ApplyNoteSpacing(spaced);
        Require("--picture", WritePicture(*picture,
                                          {{"loaded", "As loaded", &loaded},
                                           {"spacing", "After the host's note spacing alone", &spaced},
                                           {"plugin", "After Measure Spacing", &host.Current()}},
                                          PictureScope::Selection));
    }
    if (auto tracePath = options.Get("--trace")) {
        std::string trace;
        for (const std::string& line : host.Trace()) trace += line + "\n";
        Require("--trace", WriteWholeFile(*tracePath, trace));
    }
    return 0;
}

// Prints what the framework sees in the document, through the dump plug-in beside the host.
int Dump(const Arguments& arguments) {
    const Options options(arguments, documentOptions);
    Host host;
    host.SetRecording(false);
    host.SetCurrent(host.Open(MakeDocument(options)));
    const auto dumper = StartPlugin(host, HostProgramFolder() + FX_DUMP_PLUGIN);
    if (!dumper->invoke) throw InputError{"the dump plug-in cannot run"};
    EREGION selection = host.Current().WholeDocument();
    dumper->invoke(nullptr, 0, &selection, 0);
    if (dumper->terminate) dumper->terminate(0);
    return 0;
}

int Space(const Arguments& arguments) {
    const Options options(arguments, With(documentOptions, {{"--out"}}));
    Document document = MakeDocument(options);
    const Document loaded = document;
    const auto before = Widths(document);
    ApplyNoteSpacing(document);
    PrintWidths(before, document);
    WriteOut(options, document);
    if (auto picture = options.Get("--picture")) {
        Require("--picture", WritePicture(*picture,
                                          {{"loaded", "As loaded", &loaded},
                                           {"spacing", "After the host's note spacing", &document}},
                                          PictureScope::WholeScore));
    }
    return 0;
}

}  // namespace fxhost::cli
