// DOCUMENT and SELECTION: reading or generating the document, and selecting in it.
#include "cli/documentoptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <tuple>

#ifdef FXHOST_READS_SCORES
#include "cli/outputs.h"
#include "musicxml/musicxmlimport.h"
#endif

namespace fxhost::cli {

// Turns the document and selection options into a document with its selection made, in two steps.
// DocumentOf checks the options and returns a request without building anything; MakeDocument
// takes that request with the same options, reads or generates the document and selects in it.
// SelectionOf serves both steps, since the size of a generated document is known beforehand but
// that of a score only once it is read. Wrong options leave as UsageError, an unreadable score as
// InputError.
const std::vector<std::string> documentOptions = {"--score", "--measures", "--staves"};
const std::vector<std::string> selectionOptions = {"--select", "--slots", "--from", "--to"};

namespace {

// A score from a file; what the document leaves out of it is told on one line.
Document ReadScore(const std::string& path) {
#ifdef FXHOST_READS_SCORES
    // With an error_code is_directory does not throw; when it fails it answers false, and the
    // attempt to open the file below reports the reason.
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        throw InputError{"--score: " + Shown(path) + " is a directory"};
    // Opened only to learn whether it can be read and to get the system's reason if not; the
    // import takes the path, not this handle.
    if (std::FILE* file = std::fopen(path.c_str(), "rb"))
        std::fclose(file);
    else
        throw InputError{"--score: cannot read " + Shown(path) + ": " + std::strerror(errno)};
    ScoreImport score = ImportScoreFile(path);
    // Has to come before score.document is dereferenced below.
    Require(score);
    if (const std::string summary = score.Summary(); !summary.empty())
        std::cerr << "fxhost: " << path << ": " << summary << "\n";
    for (const std::string& notice : score.notices) std::cerr << "fxhost: " << notice << "\n";
    return std::move(*score.document);
#else
    (void)path;
    throw UsageError{"--score: reading scores is not part of this build; use --measures"};
#endif
}

// The selection the options make in a document of so many measures and staves.
struct Selection {
    int firstMeasure, lastMeasure, firstSlot, lastSlot;
    std::int32_t from, to;
};

Selection SelectionOf(const Options& options, int measures, int staves) {
    // At least 1 each, so that the defaults are valid ranges: for 0 measures the default is "1-1",
    // where "1-0" would be refused as running backwards.
    const int count = std::max(measures, 1), slots = std::max(staves, 1);
    Selection selection{};
    std::tie(selection.firstMeasure, selection.lastMeasure) =
        Range("--select", options.Get("--select").value_or("1-" + std::to_string(count)), 1, count);
    std::tie(selection.firstSlot, selection.lastSlot) =
        Range("--slots", options.Get("--slots").value_or("1-" + std::to_string(slots)), 1, slots);
    constexpr std::int32_t end = RegionMeasureEnd;
    // The option table limits both positions to 0 through RegionMeasureEnd, so the casts lose
    // nothing. Equal positions are accepted.
    selection.from = std::int32_t(options.Number("--from").value_or(0));
    selection.to = std::int32_t(options.Number("--to").value_or(end));
    if (selection.from > selection.to)
        throw UsageError{"--from " + std::to_string(selection.from) + " --to " +
                         std::to_string(selection.to) + " runs backwards"};
    return selection;
}

}  // namespace

DocumentRequest DocumentOf(const Options& options) {
    DocumentRequest request;
    request.score = options.Get("--score");
    const auto measures = options.Get("--measures");
    if (request.score && (measures || options.Get("--staves")))
        throw UsageError{"--score takes the place of --measures and --staves"};
    if (!request.score && !measures) throw UsageError{"a document is needed: --score FILE or --measures N"};
    // The size of a score is not known yet, so its selection is checked in MakeDocument, after the
    // file is read.
    if (request.score) return request;
    // The dereference holds because --measures is known to be present here, and Number throws on a
    // bad value instead of returning nothing.
    request.measures = int(*options.Number("--measures"));
    request.staves = int(options.Number("--staves").value_or(1));
    // The limit itself is allowed: 1024 measures on 256 staves make 262144 and pass, 1025 make
    // 262400 and are refused.
    if (static_cast<long long>(request.measures) * request.staves > MostMeasureStaves)
        throw UsageError{"too large: " + std::to_string(request.measures) + " measures × " +
                         std::to_string(request.staves) + " staves; a generated document holds at most " +
                         std::to_string(MostMeasureStaves) + " measures × staves"};
    // A generated document's size is known: its selection is checked before it is made.
    SelectionOf(options, request.measures, request.staves);
    return request;
}

Document MakeDocument(const DocumentRequest& request, const Options& options) {
    Document document =
        request.score ? ReadScore(*request.score) : GenerateDocument(request.measures, request.staves);
    // Uses the counts of the finished document, which for a score is the first check of its
    // selection.
    const Selection s = SelectionOf(options, document.MeasureCount(), document.SlotCount());
    document.Select(s.firstMeasure, s.lastMeasure, s.firstSlot, s.lastSlot, s.from, s.to);
    return document;
}

}  // namespace fxhost::cli
