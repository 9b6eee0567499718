// The first look at a score: its parts as listed and as given, and of each part its measures,
// staves and voices, before any note is read.
#include <algorithm>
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

// The first look at a part: its measures, how many staves it has and which voices each staff
// holds, so that the voices can be given their layers before any note is read. The same walk
// finds, for ReadPart, the children of the measures and those of their notes.
void PartReader::Survey() {
    CheckChildren(part_.part, {"measure"});
    int staves = 1;
    std::map<int, std::set<int>> voices;  // by staff in part
    std::map<std::pair<int, int>, pugi::xml_node> firstNote;
    std::pair<int, int> previous;  // the staff and voice of the note before, which most notes share
    auto staffOf = [&](const pugi::xml_node& holder) {
        const pugi::xml_node staff = holder.child("staff");
        return staff ? IntegerElement(staff, 1, MaxStavesPerPart) : 1;
    };
    for (pugi::xml_node measure : part_.part.children("measure")) {
        part_.measures.push_back(measure);
        if (int(part_.measures.size()) > MaxMeasures)
            Fail(measure, "the score has more than " + std::to_string(MaxMeasures) + " measures");
        ForEachElement(measure, [&](const pugi::xml_node& child, const char* name) {
            children_.emplace_back(child, name);
            if (Named(name, {"note"})) {
                // An unknown child fails when the note is read.
                const auto first = std::uint32_t(noteChildren_.size());
                NoteChildren& note = notes_.emplace_back(FindChildren(child, NoteNames, noteChildren_));
                note.first = first;
                note.count = std::uint32_t(noteChildren_.size()) - first;
                const int staff = note.staff ? IntegerElement(note.staff, 1, MaxStavesPerPart) : 1;
                staves = std::max(staves, staff);
                if (note.chord) return;
                const int voice = VoiceNumber(note.voice);
                if (std::make_pair(staff, voice) == previous) return;
                previous = {staff, voice};
                if (voices[staff].insert(voice).second) firstNote[previous] = child;
            } else if (Named(name, {"attributes"})) {
                if (!firstDivisions_) firstDivisions_ = child.child("divisions");
                for (pugi::xml_node count : child.children("staves"))
                    staves = std::max(staves, IntegerElement(count, 1, MaxStavesPerPart));
                for (pugi::xml_node numbered : child.children())
                    if (numbered.attribute("number") && Named(numbered, {"clef", "transpose", "key"}))
                        staves = std::max(staves, IntegerOf(numbered, numbered.attribute("number").value(), 1,
                                                            MaxStavesPerPart, "the staff number"));
            } else if (Named(name, {"direction", "forward"})) {
                staves = std::max(staves, staffOf(child));
            }
        });
        childEnds_.push_back(children_.size());
    }
    if (part_.measures.empty()) Fail(part_.part, "part " + part_.id + " has no measures");
    part_.staves = staves;
    NumberNamedVoices(voices, firstNote);
    // Voices keep the layers their numbers give when they stay within the four of their staff
    // (voices 1-4 on the first staff, 5-8 on the second, ...); otherwise they take the layers in
    // the order of their numbers.
    for (const auto& [staff, numbers] : voices) {
        if (int(numbers.size()) > Layers) {
            auto fifth = std::next(numbers.begin(), Layers);
            Fail(firstNote[{staff, *fifth}], "staff " + std::to_string(staff) + " of part " + part_.id +
                                                 " has " + std::to_string(numbers.size()) +
                                                 " voices, more than its " + std::to_string(Layers) +
                                                 " layers");
        }
        const int base = (staff - 1) * Layers;
        const bool own = std::all_of(numbers.begin(), numbers.end(),
                                     [&](int voice) { return voice > base && voice <= base + Layers; });
        int rank = 0;
        for (int voice : numbers) part_.layers[{staff, voice}] = own ? voice - base - 1 : rank++;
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

void PartReader::NumberNamedVoices(std::map<int, std::set<int>>& voices,
                                   std::map<std::pair<int, int>, pugi::xml_node>& firstNote) {
    if (namedVoices_.empty()) return;
    std::set<int> numbered;
    for (const auto& [staff, numbers] : voices)
        numbered.insert(numbers.begin(), numbers.lower_bound(NamedVoiceStandIn));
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
    for (auto& [staff, numbers] : voices) {
        std::set<int> renumbered;
        for (int voice : numbers) renumbered.insert(number(voice));
        numbers = std::move(renumbered);
    }
    std::map<std::pair<int, int>, pugi::xml_node> renamed;
    for (const auto& [place, note] : firstNote) renamed[{place.first, number(place.second)}] = note;
    firstNote = std::move(renamed);
}

}  // namespace fxhost::musicxml
