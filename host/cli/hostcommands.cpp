// fxhost items, invoke, space and dump: the host with a plug-in on a document, or with its own
// note spacing alone.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/commandreport.h"
#include "cli/commands.h"
#include "cli/documentoptions.h"
#include "cli/options.h"
#include "cli/outputs.h"
#include "document/notespacing.h"
#include "musicxml/musicxmlexport.h"
#include "picture/picture.h"
#include "plugins/alertwatcher.h"
#include "plugins/pluginmodule.h"
#include "services/exporttable.h"
#include "services/host.h"
#include "validate/validate.h"

#ifndef _WIN32
// The stand-in platform layer of a plug-in finds its host through this one exported object.
extern "C" {
__attribute__((visibility("default"))) fxplatform::HostInterface FXHostPlatformInterface{};
}
#endif

namespace fxhost::cli {
namespace {

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> lists) {
    std::vector<std::string> joined;
    for (const auto& list : lists) joined.insert(joined.end(), list.begin(), list.end());
    return joined;
}

std::vector<NamedPath> Present(const Options& options, std::initializer_list<const char*> names) {
    std::vector<NamedPath> paths;
    for (const char* name : names)
        if (auto path = options.Get(name)) paths.push_back({name, *path});
    return paths;
}

// The document as it is now, for --out: MusicXML on standard output, or a file.
void WriteOut(const Options& options, const Document& document) {
    const auto out = options.Get("--out");
    if (!out) return;
    if (*out != StandardOutput) return Require(WriteScore(*out, document), "--out");
    const ScoreExport score = ExportScore(document);
    Require(score, "--out");
    WriteToStandardOutput(score.text);
}

void WritePictureOut(const std::string& path, const std::vector<PictureState>& states, PictureScope scope) {
    if (path != StandardOutput) return Require(WritePicture(path, states, scope), "--picture");
    WriteToStandardOutput(DrawScore(states, scope));
}

// The plug-in at the path, loaded for the host and started with its version code.
std::unique_ptr<PluginModule> StartPlugin(Host& host, const std::string& path) {
#ifndef _WIN32
    FXHostPlatformInterface = host.PlatformInterface();
#endif
    auto plugin = std::make_unique<PluginModule>(path);
    if (!plugin->Loaded() || !plugin->Start(host.Version()))
        throw InputError{plugin->Error().empty() ? Shown(path) + " cannot run" : plugin->Error()};
    return plugin;
}

std::string RequiredPlugin(const Options& options, const char* command) {
    const auto path = options.Get("--plugin");
    if (!path) throw UsageError{std::string(command) + " needs --plugin FILE"};
    return *path;
}

}  // namespace

int Items(const Arguments& arguments) {
    const Options options("items", arguments, {"--plugin", "--json"});
    const std::string path = RequiredPlugin(options, "items");
    Host host;
    const auto plugin = StartPlugin(host, path);
    const auto items = plugin->Enumerate();
    if (plugin->terminate) plugin->terminate(0);
    std::cout << ItemsReport(items, options.Has("--json"));
    return 0;
}

namespace {

// Made on first use: the lists it joins are globals of another file, whose order of making is
// not known before main.
const std::vector<std::string>& InvokeOptions() {
    static const std::vector<std::string> options =
        Joined({{"--plugin", "--item", "--timeout"},
                documentOptions,
                selectionOptions,
                {"--host-version", "--without", "--trace", "--out", "--picture", "--json"}});
    return options;
}

}  // namespace

// The invocation runs in a process of its own: a plug-in that crashes or hangs ends it, and what
// happened is told here.
int Invoke(const Arguments& arguments) {
    const Options options("invoke", arguments, InvokeOptions());
    const int timeout = int(options.Number("--timeout").value_or(ValidateSettings{}.timeoutSeconds));
    Arguments apart{InvokeHereCommand};
    apart.insert(apart.end(), arguments.begin(), arguments.end());
    const ProcessEnd end =
        RunApart([&] { return Finished("invoke", [&] { return InvokeHere(arguments); }); }, apart, timeout);
    if (end.timedOut)
        throw InputError{"the invocation did not end within " + std::to_string(timeout) +
                         " s; it was stopped"};
    if (end.crashed) throw InputError{"the invocation crashed: " + end.crash};
    return end.status;
}

int InvokeHere(const Arguments& arguments) {
    PrepareProcessApart();
    const Options options("invoke", arguments, InvokeOptions());
    const std::string path = RequiredPlugin(options, "invoke");
    const std::vector<NamedPath> outputs = Present(options, {"--out", "--picture", "--trace"});
    RefuseClashes(Present(options, {"--plugin", "--score"}), outputs);
    const int item = int(options.Number("--item").value_or(0));
    Host host;
    if (auto version = options.Number("--host-version")) host.SetVersion(std::uint32_t(*version));
    if (auto without = options.Get("--without")) {
        for (const std::string& name : List("--without", *without)) {
            if (!host.Service(name)) throw UsageError{"--without: the host has no service " + Shown(name)};
            host.Withhold(name);
            if (!HideExport(name)) throw UsageError{"--without: cannot withhold " + name};
        }
    }
    const DocumentRequest request = DocumentOf(options);

    Document document = MakeDocument(request, options);
    const auto picture = options.Get("--picture");
    // The score as loaded, kept for the picture only.
    const Document loaded = picture ? document : Document{};
    host.SetCurrent(host.Open(std::move(document)));

    const auto plugin = StartPlugin(host, path);
    if (!plugin->invoke) throw InputError{Shown(path) + " has no FinaleExtensionInvoke"};
    if (int(plugin->Enumerate().size()) <= item)
        throw InputError{"the plug-in has no menu item " + std::to_string(item)};

    const auto before = WidthsOf(host.Current());
    EREGION selection = host.Current().selection;
    std::uint32_t result = 0;
    {
        AlertWatcher watcher(host);
        watcher.Watch(*plugin);
        result = plugin->invoke(nullptr, std::uint32_t(item), &selection, 0);
    }
    if (plugin->terminate) plugin->terminate(0);

    (AnyToStandardOutput(outputs) ? std::cerr : std::cout)
        << InvokeReport(result, host.Alerts(), Changes(before, host.Current()), options.Has("--json"));
    WriteOut(options, host.Current());
    if (picture) {
        // The host's spacing alone on the same selection, beside what the plug-in left.
        Document spaced = loaded;
        ApplyNoteSpacing(spaced);
        WritePictureOut(*picture,
                        {{"loaded", "As loaded", &loaded},
                         {"spacing", "After the host's note spacing alone", &spaced},
                         {"plugin", "After Measure Spacing", &host.Current()}},
                        PictureScope::Selection);
    }
    if (auto tracePath = options.Get("--trace")) {
        std::string trace;
        for (const std::string& line : host.Trace()) trace += line + "\n";
        if (*tracePath == StandardOutput)
            WriteToStandardOutput(trace);
        else
            Require(WriteWholeFile(*tracePath, trace), "--trace");
    }
    return 0;
}

int Space(const Arguments& arguments) {
    const Options options("space", arguments,
                          Joined({documentOptions, selectionOptions, {"--out", "--picture", "--json"}}));
    const std::vector<NamedPath> outputs = Present(options, {"--out", "--picture"});
    RefuseClashes(Present(options, {"--score"}), outputs);
    const DocumentRequest request = DocumentOf(options);

    Document document = MakeDocument(request, options);
    const auto picture = options.Get("--picture");
    // The score as loaded, kept for the picture only.
    const Document loaded = picture ? document : Document{};
    const auto before = WidthsOf(document);
    ApplyNoteSpacing(document);
    (AnyToStandardOutput(outputs) ? std::cerr : std::cout)
        << SpaceReport(Changes(before, document), options.Has("--json"));
    WriteOut(options, document);
    if (picture)
        WritePictureOut(
            *picture,
            {{"loaded", "As loaded", &loaded}, {"spacing", "After the host's note spacing", &document}},
            PictureScope::WholeScore);
    return 0;
}

// Prints what the framework sees in the document, through the dump plug-in beside the host.
int Dump(const Arguments& arguments) {
    const Options options("dump", arguments, documentOptions);
    const DocumentRequest request = DocumentOf(options);
    Host host;
    host.SetRecording(false);
    host.SetCurrent(host.Open(MakeDocument(request, options)));
    const auto dumper = StartPlugin(host, HostProgramFolder() + FX_DUMP_PLUGIN);
    if (!dumper->invoke) throw InputError{"the dump plug-in cannot run"};
    EREGION selection = host.Current().WholeDocument();
    // The dump plug-in answers 0, after saying why, when it could not print the dump whole.
    const std::uint32_t printed = dumper->invoke(nullptr, 0, &selection, 0);
    if (dumper->terminate) dumper->terminate(0);
    return printed ? 0 : 1;
}

}  // namespace fxhost::cli
