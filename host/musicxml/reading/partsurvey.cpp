// The first look at a score: its parts as listed and as given, and of each part its measures,
// staves and voices, before any note is read.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <set>

#include "musicxml/reading/scorereader.h"

namespace fxhost::musicxml {

void Reader::ReadPartList() {
    pugi::xml_node partList;
    CheckChildren(root_, {"work", "movement-number", "movement-title", "identification", "defaults", "credit",
                          "part-list", "part"});
    for (pugi::xml_node child : root_.children("part-list")) {
        if (partList) Fail(child, "the score has two <part-list> elements");
        partList = child;
    }
    if (!partList) Fail(root_, "the score has no <part-list>");
    CheckChildren(partList, {"part-group", "score-part"});
    std::set<std::string> ids;
    for (pugi::xml_node scorePart : partList.children("score-part")) {
        const std::string id = scorePart.attribute("id").value();
        if (id.empty()) Fail(scorePart, "<score-part> has no id");
        if (!ids.insert(id).second) Fail(scorePart, "part " + id + " is listed twice");
        CheckChildren(scorePart, {"identification", "part-link", "part-name", "part-name-display",
                                  "part-abbreviation", "part-abbreviation-display", "group",
                                  "score-instrument", "player", "midi-device", "midi-instrument"});
        // Every part has a staff at least: a list past the staves a score may have is refused
        // before anything is made of it.
        if (int(parts_.size()) == MaxStaves)
            Fail(scorePart, "the score has more than " + std::to_string(MaxStaves) + " staves");
        ListedPart part;
        part.id = id;
        part.scorePart = scorePart;
        parts_.push_back(std::move(part));
    }
    if (parts_.empty()) Fail(partList, "the score lists no parts");
    for (pugi::xml_node node : root_.children("part")) {
        const std::string id = node.attribute("id").value();
        auto found =
            std::find_if(parts_.begin(), parts_.end(), [&](const ListedPart& p) { return p.id == id; });
        if (found == parts_.end())
            Fail(node, "part " + (id.empty() ? "without an id" : id) + " is not in the <part-list>");
        if (found->part) Fail(node, "part " + id + " is given twice");
        found->part = node;
    }
    for (const ListedPart& part : parts_)
        if (!part.part) Fail(part.scorePart, "part " + part.id + " is listed but has no music");
}

namespace {

// A duration as the survey needs it: the reading checks it.
double Amount(const pugi::xml_node& duration) {
    const double amount = std::strtod(duration.child_value(), nullptr);
    return amount > 0 ? amount : 0;
}

bool Overlap(const SoundingNote& a, const SoundingNote& b) {
    return a.measure == b.measure && a.start < b.end && b.start < a.end;
}

// The voices that sound on two staves at the same time: a file numbering its voices staff by
// staff writes voice 1 on both of a piano's staves. `notes` are in the order of the part.
std::set<int> VoicesOnTwoStavesAtOnce(const std::vector<SoundingNote>& notes) {
    std::set<int> voices;
    std::vector<const SoundingNote*> measure;   // one measure's notes at a time, by voice and start
    std::vector<std::pair<int, double>> reach;  // of one voice, by staff: the latest end so far
    for (std::size_t first = 0, last = 0; first < notes.size(); first = last) {
        measure.clear();
        for (last = first; last < notes.size() && notes[last].measure == notes[first].measure; ++last)
            measure.push_back(&notes[last]);
        std::stable_sort(measure.begin(), measure.end(), [](const SoundingNote* a, const SoundingNote* b) {
            return a->voice != b->voice ? a->voice < b->voice : a->start < b->start;
        });
        for (std::size_t k = 0; k < measure.size(); ++k) {
            const SoundingNote& note = *measure[k];
            if (k == 0 || measure[k - 1]->voice != note.voice) reach.clear();
            bool own = false;
            for (auto& [staff, end] : reach) {
                if (staff != note.staff && end > note.start && note.end > note.start)
                    voices.insert(note.voice);
                if (staff == note.staff) own = true, end = std::max(end, note.end);
            }
            if (!own) reach.emplace_back(note.staff, note.end);
        }
    }
    return voices;
}

}  // namespace

// The first look at a part: its measures, how many staves it has and which voices each staff
// holds, so that the voices can be given their layers before any note is read. The same walk
// finds, for ReadPart, the children of the measures and those of their notes.
void PartReader::Survey() {
    CheckChildren(part_.part, {"measure"});
    int staves = 1, declared = 1;
    pugi::xml_node beyond;  // the first element to name a staff beyond those the part declares
    const auto uses = [&](int staff, const pugi::xml_node& element) {
        if (staff > staves && staff > declared && !beyond) beyond = element;
        staves = std::max(staves, staff);
    };
    std::vector<SoundingNote> sounding;
    int previousVoice = 0;  // of the note before, which most notes share
    double divisions = 1;
    auto staffOf = [&](const pugi::xml_node& holder) {
        const pugi::xml_node staff = holder.child("staff");
        return staff ? IntegerElement(staff, 1, MaxStavesPerPart) : 1;
    };
    for (pugi::xml_node measure : part_.part.children("measure")) {
        part_.measures.push_back(measure);
        if (int(part_.measures.size()) > MaxMeasures)
            Fail(measure, "the score has more than " + std::to_string(MaxMeasures) + " measures");
        const int measureIndex = int(part_.measures.size()) - 1;
        double cursor = 0;
        ForEachElement(measure, [&](const pugi::xml_node& child, const char* name) {
            children_.emplace_back(child, name);
            if (Named(name, {"note"})) {
                // An unknown child fails when the note is read.
                const auto first = std::uint32_t(noteChildren_.size());
                NoteChildren& note = notes_.emplace_back(FindChildren(child, NoteNames, noteChildren_));
                note.first = first;
                note.count = std::uint32_t(noteChildren_.size()) - first;
                const int staff = note.staff ? IntegerElement(note.staff, 1, MaxStavesPerPart) : 1;
                uses(staff, child);
                if (note.chord) return;
                const int voice = VoiceNumber(note.voice);
                if (voice != previousVoice) part_.homes.try_emplace(voice, staff);
                previousVoice = voice;
                if (note.grace) return;
                const double length = note.duration ? Amount(note.duration) / divisions : 0;
                sounding.push_back({std::uint32_t(notes_.size() - 1), child, measureIndex, staff, voice,
                                    cursor, cursor + length});
                cursor += length;
            } else if (Named(name, {"attributes"})) {
                if (!firstDivisions_) firstDivisions_ = child.child("divisions");
                for (pugi::xml_node count : child.children("staves")) {
                    declared = std::max(declared, IntegerElement(count, 1, MaxStavesPerPart));
                    staves = std::max(staves, declared);
                }
                for (pugi::xml_node numbered : child.children())
                    if (numbered.attribute("number") && Named(numbered, {"clef", "transpose", "key"}))
                        uses(IntegerOf(numbered, numbered.attribute("number").value(), 1, MaxStavesPerPart,
                                       "the staff number"),
                             numbered);
                if (const pugi::xml_node given = child.child("divisions"); given && Amount(given) > 0)
                    divisions = Amount(given);
            } else if (Named(name, {"direction", "forward"})) {
                uses(staffOf(child), child);
                if (Named(name, {"forward"})) cursor += Amount(child.child("duration")) / divisions;
            } else if (Named(name, {"backup"})) {
                cursor -= Amount(child.child("duration")) / divisions;
            }
        });
        childEnds_.push_back(children_.size());
    }
    if (part_.measures.empty()) Fail(part_.part, "part " + part_.id + " has no measures");
    part_.staves = staves;
    // As notation programs read such a file: the part has as many staves as its elements name.
    if (staves > declared)
        score_.Repaired(beyond, "staff " + std::to_string(staves) + " named where part " + part_.id +
                                    " declares " + std::to_string(declared) +
                                    (declared == 1 ? " staff" : " staves") + ": read as a part of " +
                                    std::to_string(staves) + " staves");
    NumberNamedVoices(sounding);
    PlaceVoices(sounding);
}

// A voice belongs to the staff it starts on: the notes it writes on another staff of the part
// are cross-staff notes of its layer. A voice that sounds on two staves at once is a voice of
// each. Voices keep the layers their numbers give when they stay within the four of their staff
// (voices 1-4 on the first staff, 5-8 on the second, ...); otherwise they take the layers in
// the order of their numbers, and where a staff has more voices than layers, those that never
// sound at the same time share one.
void PartReader::PlaceVoices(const std::vector<SoundingNote>& sounding) {
    const std::set<int> split = VoicesOnTwoStavesAtOnce(sounding);
    for (int voice : split) part_.homes[voice] = 0;
    std::map<int, std::map<int, std::vector<const SoundingNote*>>> byStaff;  // staff, voice, notes
    for (const auto& [voice, home] : part_.homes)
        if (home) byStaff[home][voice];
    for (const SoundingNote& note : sounding) {
        const int home = part_.homes[note.voice];
        byStaff[home ? home : note.staff][note.voice].push_back(&note);
    }
    for (const auto& [staff, voices] : byStaff) {
        const int base = (staff - 1) * Layers;
        if (int(voices.size()) > Layers) {
            ShareLayers(staff, voices);
            continue;
        }
        const bool own = std::all_of(voices.begin(), voices.end(), [&](const auto& voice) {
            return voice.first > base && voice.first <= base + Layers;
        });
        int rank = 0;
        for (const auto& [voice, notes] : voices)
            part_.layers[{staff, voice}] = {staff, own ? voice - base - 1 : rank++, false};
    }
}

int PartReader::VoiceNumber(const pugi::xml_node& voice) {
    if (!voice) return 1;
    const std::string_view text = Trim(Text(voice));
    if (!IsVoiceName(text)) return IntegerElement(voice, 1, 99);
    auto named = std::find_if(namedVoices_.begin(), namedVoices_.end(),
                              [&](const NamedVoice& known) { return known.name == text; });
    if (named == namedVoices_.end()) named = namedVoices_.insert(named, {text, 0, voice});
    return named->number ? named->number : NamedVoiceStandIn + int(named - namedVoices_.begin());
}

void PartReader::NumberNamedVoices(std::vector<SoundingNote>& sounding) {
    if (namedVoices_.empty()) return;
    std::set<int> numbered;
    for (const auto& [voice, home] : part_.homes)
        if (voice < NamedVoiceStandIn) numbered.insert(voice);
    int next = 1;
    for (NamedVoice& named : namedVoices_) {
        while (numbered.count(next)) ++next;
        if (next > 99) Fail(named.first, "part " + part_.id + " has more than 99 voices");
        named.number = next++;
        score_.Repaired(named.first, "<voice> '" + std::string(named.name) + "' is a name: read as voice " +
                                         std::to_string(named.number));
    }
    const auto number = [&](int voice) {
        return voice < NamedVoiceStandIn ? voice
                                         : namedVoices_[std::size_t(voice - NamedVoiceStandIn)].number;
    };
    std::map<int, int> homes;
    for (const auto& [voice, home] : part_.homes) homes.emplace(number(voice), home);
    part_.homes = std::move(homes);
    for (SoundingNote& note : sounding) note.voice = number(note.voice);
}

VoicePlace PartReader::PlaceOf(int staff, int voice) const {
    const auto home = part_.homes.find(voice);
    const int owner = home != part_.homes.end() && home->second ? home->second : staff;
    const auto found = part_.layers.find({owner, voice});
    return found != part_.layers.end() ? found->second : VoicePlace{owner, 0, false};
}

// Each voice in the order of its number takes the first layer where nothing sounds while it
// does; where every layer has something, the one that leaves the fewest of its notes out. Those
// notes, where five voices sound at once, are kept beside the records at their place.
void PartReader::ShareLayers(int staff, const std::map<int, std::vector<const SoundingNote*>>& voices) {
    // What sounds in each layer, measure by measure.
    std::vector<std::map<int, std::vector<const SoundingNote*>>> taken(Layers);
    std::vector<bool> used(Layers);
    const auto clashes = [&](const SoundingNote* note, int layer) {
        const auto& measures = taken[std::size_t(layer)];
        const auto found = measures.find(note->measure);
        return found != measures.end() &&
               std::any_of(found->second.begin(), found->second.end(),
                           [&](const SoundingNote* other) { return Overlap(*note, *other); });
    };
    for (const auto& [voice, notes] : voices) {
        int best = 0;
        std::size_t fewest = SIZE_MAX;
        for (int layer = 0; layer < Layers && fewest > 0; ++layer) {
            const auto count = std::size_t(std::count_if(
                notes.begin(), notes.end(), [&](const SoundingNote* note) { return clashes(note, layer); }));
            if (count < fewest) best = layer, fewest = count;
        }
        const SoundingNote* firstApart = nullptr;
        int apart = 0;
        for (const SoundingNote* note : notes) {
            if (clashes(note, best)) {
                keptApart_.push_back(note->note);
                if (!apart++) firstApart = note;
            } else {
                taken[std::size_t(best)][note->measure].push_back(note);
            }
        }
        part_.layers[{staff, voice}] = {staff, best, used[std::size_t(best)]};
        layersShared_ |= used[std::size_t(best)];
        used[std::size_t(best)] = true;
        if (firstApart)
            score_.Repaired(firstApart->node, std::to_string(apart) + " note" + (apart == 1 ? "" : "s") +
                                                  " of voice " + std::to_string(voice) +
                                                  " kept beside the layers of staff " +
                                                  std::to_string(staff) + " of part " + part_.id +
                                                  ", where five voices sound at once");
    }
    std::sort(keptApart_.begin(), keptApart_.end());
}
}  // namespace fxhost::musicxml
