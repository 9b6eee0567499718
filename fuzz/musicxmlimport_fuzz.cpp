// The MusicXML importer on arbitrary bytes: it answers a document or a message, never a crash,
// and a document it answers is one the host can work on: its records and entries can be walked,
// its measures spaced and drawn, and its selection covers it; what it writes of it, it reads
// back, and writes again as the same bytes.
#include <string>

#include "document/notespacing.h"
#include "fuzz/fuzzhost.h"
#include "musicxml/musicxmlexport.h"
#include "musicxml/musicxmlimport.h"
#include "picture/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fxhost::ScoreImport score =
        fxhost::ImportScore(std::string(reinterpret_cast<const char*>(data), size), "fuzz.musicxml");
    Require(score.document.has_value() != !score.message.empty());
    if (!score.document) return 0;
    fxhost::Document document = *score.document;
    Require(document.MeasureCount() >= 0 && document.RecordCount() >= std::size_t(document.MeasureCount()));
    for (int slot = 1; slot <= document.SlotCount(); ++slot) Require(document.StaffAt(slot) != 0);
    document.selection = document.WholeDocument();
    fxhost::ApplyNoteSpacing(document);
    for (int measure = 1; measure <= document.MeasureCount(); ++measure)
        Require(document.MeasureWidth(measure) > 0 || document.MeasureDuration(measure) <= 0);
    const std::string picture =
        fxhost::DrawScore({{"loaded", "As loaded", &*score.document}, {"spacing", "Spaced", &document}},
                          fxhost::PictureScope::WholeScore);
    Require(picture.rfind("<svg ", 0) == 0 && picture.find("</svg>") != std::string::npos);

    const fxhost::ScoreExport exported = fxhost::ExportScore(*score.document);
    if (!exported) return 0;
    const fxhost::ScoreImport again = fxhost::ImportScore(exported.text, "exported.musicxml");
    Require(again.document.has_value());
    const fxhost::ScoreExport twice = fxhost::ExportScore(*again.document);
    Require(twice && twice.text == exported.text);
    return 0;
}
