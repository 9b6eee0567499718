// Reading an engraved picture back as a program reads it: its states, measures and marks by
// class, and where a glyph stands.
#pragma once

#include <cstdio>
#include <map>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

inline bool HasClass(const pugi::xml_node& node, const std::string& name) {
    std::istringstream classes(node.attribute("class").value());
    for (std::string one; classes >> one;)
        if (one == name) return true;
    return false;
}

// Every element below `root` with the class, in document order.
inline std::vector<pugi::xml_node> Marks(const pugi::xml_node& root, const std::string& name) {
    std::vector<pugi::xml_node> found;
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        if (HasClass(child, name)) found.push_back(child);
        const auto below = Marks(child, name);
        found.insert(found.end(), below.begin(), below.end());
    }
    return found;
}

inline int Number(const pugi::xml_node& node, const char* attribute) {
    return node.attribute(attribute).as_int();
}

// The picture as a program reads it.
struct Picture {
    pugi::xml_document svg;
    std::string text;

    bool Parse(const std::string& source) {
        text = source;
        return bool(svg.load_string(text.c_str()));
    }
    pugi::xml_node Root() const { return svg.child("svg"); }
    std::vector<pugi::xml_node> States() const { return Marks(Root(), "state"); }
    pugi::xml_node State(const std::string& name) const {
        for (const auto& state : States())
            if (name == state.attribute("data-state").value()) return state;
        return {};
    }
    // The groups of each measure of each staff in a state, by (measure, staff).
    static std::map<std::pair<int, int>, pugi::xml_node> Measures(const pugi::xml_node& state) {
        std::map<std::pair<int, int>, pugi::xml_node> measures;
        for (const auto& measure : Marks(state, "measure"))
            measures[{Number(measure, "data-measure"), Number(measure, "data-staff")}] = measure;
        return measures;
    }
    // The marks of the class that belong to the measure on the staff: those inside its group and
    // those drawn beside the measures that say they start in it (their own `data-measure` and
    // `data-staff`, or a group's around them).
    static std::vector<pugi::xml_node> MarksOf(const pugi::xml_node& state, int measure, int staff,
                                               const std::string& name) {
        std::vector<pugi::xml_node> found;
        for (const auto& mark : Marks(state, name)) {
            pugi::xml_node owner = mark, staffOwner = mark;
            while (owner && !owner.attribute("data-measure")) owner = owner.parent();
            while (staffOwner && !staffOwner.attribute("data-staff")) staffOwner = staffOwner.parent();
            if (owner && staffOwner && Number(owner, "data-measure") == measure &&
                Number(staffOwner, "data-staff") == staff)
                found.push_back(mark);
        }
        return found;
    }
    // The x of the barline that ends the measure on the staff.
    static double BarlineX(const pugi::xml_node& state, int measure, int staff) {
        const auto measures = Measures(state);
        const auto found = measures.find({measure, staff});
        if (found == measures.end()) return -1;
        for (const auto& line : Marks(found->second, "barline"))
            if (Number(line, "data-measure") == measure) return line.attribute("x1").as_double();
        return -1;
    }
};

// Where a glyph stands and at what size: from its x and y, or from the transform of a glyph
// drawn small.
struct GlyphPlace {
    double x = 0, y = 0, scale = 1;
};

inline GlyphPlace PlaceOf(const pugi::xml_node& use) {
    GlyphPlace place{use.attribute("x").as_double(), use.attribute("y").as_double(), 1};
    const std::string transform = use.attribute("transform").value();
    std::sscanf(transform.c_str(), "translate(%lf %lf) scale(%lf)", &place.x, &place.y, &place.scale);
    return place;
}
