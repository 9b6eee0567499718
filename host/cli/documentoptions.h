// The document a command works on and the selection in it, as DOCUMENT and SELECTION give them:
// a score read from a file or a generated one, every value checked before the document is made.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "document/hostdocument.h"

namespace fxhost::cli {

// The largest generated document, in measures times staves: what every command holds in a few
// GB of memory (the most measures on 8 staves, or the most staves of 1024 measures).
constexpr long long MostMeasureStaves = 262144;

// The options of DOCUMENT and of SELECTION.
extern const std::vector<std::string> documentOptions;
extern const std::vector<std::string> selectionOptions;

// A document as asked for: a score file, or the size of a generated one.
struct DocumentRequest {
    std::optional<std::string> score;
    int measures = 0;
    int staves = 1;
};

// The request the options make, refused before any work when it is not one.
DocumentRequest DocumentOf(const Options& options);

// Makes the document and selects in it what the options select (default: everything).
Document MakeDocument(const DocumentRequest& request, const Options& options);

}  // namespace fxhost::cli
