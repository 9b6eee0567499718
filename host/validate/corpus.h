// A plug-in over a folder of real scores: every menu item on every score under several
// selections, each case in a process of its own, judged by the rules every plug-in keeps and
// by what the host knows of the command, with what each case changed and its pictures.
#pragma once

#include <string>
#include <vector>

#include "document/hostdocument.h"
#include "services/host.h"
#include "validate/validate.h"
#include "validate/verdict.h"

namespace fxhost {

// Runs every case, prints progress, the failing verdicts and a summary, and writes the JUnit
// report and the page when they are asked for.
ValidateResult ValidateScores(const ValidateSettings& settings);

}  // namespace fxhost

namespace fxhost::validation {

// One case: a score, a selection in it and a menu item, and what running it gave.
struct CorpusCase {
    std::string score;      // as found under the folder: "sub/song.musicxml"
    std::string path;       // the file itself
    std::string selection;  // "whole score", "measures 3-7", "measures 3-7, ending at 1536 in 7"
    EREGION region{};
    int item = 0;
    std::string itemName;  // the item's menu text
    Verdict verdict;
    std::string changes;               // "saved 6 measure records (5-10); ..."
    std::vector<int> changedMeasures;  // marked in the pictures
    bool pictures = false;             // the three states were drawn
    double seconds = 0;

    // "song.musicxml, measures 3-7, Measure Spacing"
    std::string Name() const { return score + ", " + selection + ", " + itemName; }
};

// The score files under the folder (.musicxml, .xml, .mxl, in every subfolder), as paths
// relative to it with '/' between folders, in byte order.
std::vector<std::string> ScoresUnder(const std::string& folder);

// The selections a score is tried under: the whole score, a run of whole measures chosen from
// the seed and the score's name, and a selection that ends inside its last measure.
struct NamedRegion {
    std::string name;
    EREGION region;
};
std::vector<NamedRegion> SelectionsOf(const Document& document, const std::string& score, std::uint32_t seed);

// What an invocation changed: the records it saved by kind and number, and what differs in
// the document after it; the measures whose music or layout changed.
struct Changes {
    std::string text;
    std::vector<int> measures;
};
Changes ChangesOf(const Document& before, const Document& after, const std::vector<ServiceCall>& calls);

// "1-3, 5, 7-8"
std::string Ranges(const std::vector<int>& numbers);

// The check name a case runs under in its own process, and where its pictures go.
std::string CaseCheckName(std::size_t index, const CorpusCase& corpusCase);
std::string PicturePath(const std::string& report, std::size_t index, int state);
// The picture's name beside the page: "pictures/case-12-2.svg"
std::string PictureName(std::size_t index, int state);

// The page of the report: index.html in the folder, beside the cases' pictures.
Result WritePage(const std::string& folder, const ValidateSettings& settings,
                 const std::vector<CorpusCase>& cases, double seconds);

}  // namespace fxhost::validation
