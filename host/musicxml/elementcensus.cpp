// The census of a score's elements, and what one census lacks of another.
#include "musicxml/elementcensus.h"

#include <pugixml.hpp>
#include <set>

#include "musicxml/scorearchive.h"

namespace fxhost {
namespace {

// Elements whose text is compared as well as their name: names, words and lyric syllables.
bool TextCounts(const std::string& name) {
    static const std::set<std::string> texts = {
        "part-name", "part-abbreviation", "instrument-name", "words",
        "text",      "work-title",        "movement-title",  "creator",
        "rights",    "credit-words",      "display-text",    "rehearsal"};
    return texts.count(name) > 0;
}

// Counts all element descendants of the node under one place, however deep they are nested. The
// node itself is left out, so a caller that wants it counted must do so itself.
void Count(const pugi::xml_node& node, const ElementPlace& place, ElementCensus& census) {
    for (const pugi::xml_node& child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        const std::string name = child.name();
        // Skipping before the recursion leaves out everything inside the element too.
        if (name == "encoding") continue;  // who wrote the file
        std::string key = name;
        // With the text in the key, a changed text counts as a different element: "words=Allegro"
        // is not matched by "words=Adagio".
        if (TextCounts(name)) key += "=" + std::string(child.text().get());
        ++census[place][key];
        Count(child, place, census);
    }
}

}  // namespace

ElementCensus CensusOf(const std::string& bytes) {
    ElementCensus census;
    std::string unpacked;
    if (musicxml::IsArchive(bytes)) {
        // An archive that fails to unpack gives an empty census instead of an exception.
        try {
            std::string place, held;
            std::string_view text;
            unpacked = musicxml::Unpack(bytes, "", place, held, text);
        } catch (...) {
            return census;
        }
    }
    const std::string& text = unpacked.empty() ? bytes : unpacked;
    pugi::xml_document file;
    if (!file.load_buffer(text.data(), text.size())) return census;
    // With another root this node is null and has no children, so the census stays empty.
    const pugi::xml_node score = file.child("score-partwise");
    int part = 0;
    for (const pugi::xml_node& child : score.children()) {
        if (child.type() != pugi::node_element) continue;
        if (std::string(child.name()) != "part") {
            if (std::string(child.name()) == "encoding") continue;
            ++census[{0, 0}][child.name()];
            Count(child, {0, 0}, census);
            continue;
        }
        ++part;
        int measure = 0;
        // Measures are numbered by their order in the part, not by their number attribute, and
        // neither part nor measure elements are counted themselves.
        for (const pugi::xml_node& bar : child.children("measure")) Count(bar, {part, ++measure}, census);
    }
    return census;
}

std::string MissingElements(const ElementCensus& before, const ElementCensus& after, int& count,
                            const std::function<bool(const ElementPlace&)>& compared) {
    count = 0;
    std::string missing;
    for (const auto& [place, names] : before) {
        if (compared && !compared(place)) continue;
        const auto found = after.find(place);
        for (const auto& [name, wanted] : names) {
            count += wanted;
            // A place or name that `after` does not hold counts as 0.
            const int has = found == after.end() || !found->second.count(name) ? 0 : found->second.at(name);
            // Only a shortage is reported: 3 wanted and 1 found gives "2 of 3", while extra
            // elements in `after` pass silently. Finding those takes a second call with the two
            // swapped.
            if (has < wanted)
                missing += "part " + std::to_string(place.first) + " measure " +
                           std::to_string(place.second) + ": " + std::to_string(wanted - has) + " of " +
                           std::to_string(wanted) + " <" + name + ">\n";
        }
    }
    return missing;
}

}  // namespace fxhost
