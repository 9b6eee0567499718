// Building host records from the score model, one record family at a time in one fixed order,
// so that the same music always gives the same document, whatever order the file tells it in.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "document/hostdocument.h"
#include "document/keptmaterial.h"
#include "musicxml/reading/scoremodel.h"

namespace fxhost::musicxml {

class RecordBuilder {
public:
    // The kept notes are laid down with their entries; the rest of `kept` stays where it is.
    RecordBuilder(ScoreModel& model, KeptMaterial& kept, Skipped& skipped)
        : model_(model), kept_(kept), skipped_(skipped) {}

    // The document of the model's records, with the whole score selected.
    Document Build();
    // What the document holds otherwise than the file spells it, a phrase each: "key -11
    // respelled as 1 in measures 1-2", "key change within measure 3 moved to measure 4".
    const std::vector<std::string>& Changes() const { return changes_; }

private:
    void BuildClefs();
    void BuildStaves();
    void BuildMeasures();
    void BuildEntries();
    void BuildExpressions();
    void BuildNumberRegions();

    // The pieces of an entry: its notes, tuplet, marks, stem, lyrics and kept notes.
    EXENTRY& AddEntry(const Entry& model);
    void BuildTuplet(const Entry& model, EXENTRY& entry);
    void BuildArticulations(const Entry& model, EXENTRY& entry);
    void ChooseStem(const Entry& model, EXENTRY& entry);
    void BuildLyrics(const Entry& model, EXENTRY& entry);
    void LayDownKeptNotes(const Entry& model, const EXENTRY& entry, bool nextContinues);
    void CheckWritable(const Pitch& pitch, const Staff& staff) const;
    void Respell(Pitch& pitch, int cycles, const Staff& staff);

    ScoreModel& model_;
    KeptMaterial& kept_;
    Skipped& skipped_;
    Document document_;
    std::vector<std::string> changes_;
    std::vector<std::int16_t> keys_;                       // by measure index: the key in force
    std::vector<int> keyCycles_;                           // and how far it is respelled, in twelve fifths
    std::map<Articulation, std::uint16_t> articulations_;  // definitions by first use
    std::map<std::string, std::int16_t, std::less<>> syllableTexts_;  // raw text numbers by text
    std::vector<int> clefMiddles_;             // the note on the middle line of each clef, once laid down
    std::vector<std::int16_t> displacements_;  // of one entry at a time, kept for its storage
};

// Gives the document what the score kept beside its records, once its measures are spaced:
// with the printed number and the layout each measure was read with.
void LayDownKept(Document& document, KeptMaterial kept);

}  // namespace fxhost::musicxml
