// A plug-in that prints, as JSON, what the framework sees in the current document: measures
// with their printed numbers and keys, staves, every note entry with its notes' pitches, its
// grace (with its slash) and cue flags, stem and beam group and lyric syllables, and the
// expressions. Every value comes through the framework's own classes; the meaning of the entry
// flags and the lyric records is the host's score layout.
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "document/scorerecords.h"
#include "framework/finaleframework.h"
#include "output/outputfile.h"
#include "output/textformat.h"
#include "pdk/fxextension.h"

#ifdef _WIN32
#define FX_EXPORT extern "C"
#else
#define FX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using fxhost::JsonString;

namespace {

std::string Letter(int index) { return index < 0 ? "null" : JsonString(std::string(1, char('A' + index))); }

// A text with its Enigma tags trimmed.
std::string PlainText(FCString* text) {
    std::unique_ptr<FCString> owned(text);
    owned->TrimEnigmaTags();
    return owned->GetCString();
}

// One lyric syllable on an entry: the host's record, loaded through the framework's base of
// entry details. Its text is a raw text of its own tag.
class LyricSyllable : public __FCEntryDetail {
public:
    LyricSyllable() : __FCEntryDetail(FrameworkVersion) {}
    const char* ClassName() const override { return "LyricSyllable"; }
    std::uint32_t Tag() const override { return lyric_detail::Tag; }
    std::int32_t DataSize() override { return sizeof record; }
    void* Allocate() override { return &record; }
    __FCBaseData* CreateObject(fxulong) override { return nullptr; }

    struct {
        std::int16_t verse, syllabic, flags, text;
    } record{};
};
static_assert(sizeof(LyricSyllable::record) == lyric_detail::Size, "the lyric record's layout");

// The entry's syllables as a JSON array: verse, syllabic kind and text.
std::string LyricsOf(std::int32_t entryNumber) {
    std::string lyrics = "[";
    LyricSyllable syllable;
    for (std::int16_t incidence = 0; syllable.Load(entryNumber, incidence); ++incidence) {
        FCRawText text(FrameworkVersion);
        text.customTag = lyric_detail::TextTag;
        text.Load(syllable.record.text);
        std::unique_ptr<FCString> characters(text.CreateString());
        const int kind = syllable.record.syllabic;
        lyrics += std::string(incidence ? ", " : "") +
                  "{\"verse\": " + std::to_string(syllable.record.verse) +
                  ", \"syllabic\": " + JsonString(kind >= 0 && kind < 4 ? Syllabics[kind] : "single") +
                  ", \"text\": " + JsonString(characters->GetCString()) +
                  ((syllable.record.flags & lyric_detail::Extend) ? ", \"extend\": true" : "") + "}";
    }
    return lyrics + "]";
}

// Separates the elements of a JSON array.
class List {
public:
    explicit List(std::ostringstream& out) : out_(out) {}
    std::ostringstream& Next() {
        out_ << (first_ ? "\n    " : ",\n    ");
        first_ = false;
        return out_;
    }

private:
    std::ostringstream& out_;
    bool first_ = true;
};

void DumpMeasures(std::ostringstream& out) {
    FCMeasures measures;
    measures.LoadAll(FrameworkVersion);
    FCMeasureNumberRegions regions;
    regions.LoadAll(FrameworkVersion);
    out << "\"measures\": [";
    List list(out);
    for (int i = 0; i < measures.count; ++i) {
        auto* measure = static_cast<FCMeasure*>(measures.GetItemAt(i));
        if (!measure) continue;
        char number[80] = "";
        const bool numbered = regions.CalcMeasureNumber(measure->GetItemNo(), number) >= 0;
        FCKeySignature* key = measure->GetKeySignature();
        list.Next() << "{\"measure\": " << measure->GetItemNo()
                    << ", \"number\": " << (numbered ? JsonString(number) : "null")
                    << ", \"width\": " << measure->GetWidth()
                    << ", \"key\": {\"value\": " << (key ? key->keyValue : 0)
                    << ", \"sharps\": " << (key ? key->CalcSharps() : 0)
                    << ", \"flats\": " << (key ? key->CalcFlats() : 0)
                    << ", \"root\": " << Letter(key ? key->CalcScaleRootIndex() : -1) << "}}";
    }
    out << "\n  ]";
}

void DumpStaves(std::ostringstream& out, const FCMusicRegion& document) {
    out << "\"staves\": [";
    List list(out);
    for (int slot = document.startSlot; slot <= document.endSlot; ++slot) {
        const int staffNumber = FX_SlotToInst(slot, 0, FrameworkVersion);
        FCStaff staff(FrameworkVersion);
        if (staffNumber <= 0 || !staff.Load(std::uint16_t(staffNumber))) continue;
        list.Next() << "{\"staff\": " << staffNumber << ", \"slot\": " << slot
                    << ", \"fullName\": " << JsonString(PlainText(staff.CreateFullNameString()))
                    << ", \"transposeInterval\": " << staff.GetTransposeInterval() << "}";
    }
    out << "\n  ]";
}

// Writes each entry that the note-entry browser hands over.
class EntryWriter : public FCIteratorHandler {
public:
    explicit EntryWriter(std::ostringstream& out) : list_(out) {}

    bool Iterate(__FCBase* object) override {
        auto* entry = static_cast<FCNoteEntry*>(object);
        const EXENTRY record = *entry->entryRecord;  // a copy: the record is packed
        const bool rest = (record.flags & EntryFlagNotes) == 0;
        std::ostringstream& out = list_.Next();
        const auto flag = [&](std::uint32_t bit) { return (record.flags & bit) ? "true" : "false"; };
        out << "{\"measure\": " << entry->measure << ", \"staff\": " << entry->staff
            << ", \"layer\": " << (entry->frame ? int(entry->frame->layer) : 0)
            << ", \"position\": " << record.position << ", \"duration\": " << record.duration
            << ", \"rest\": " << (rest ? "true" : "false") << ", \"grace\": " << flag(EntryFlagGrace)
            << ", \"cue\": " << flag(EntryFlagCueSize);
        if (record.flags & EntryFlagGrace) out << ", \"slash\": " << flag(EntryFlagGraceSlash);
        if (!rest)
            out << ", \"stem\": " << (entry->CalcStemUp() ? "\"up\"" : "\"down\"")
                << ", \"stemGiven\": " << flag(EntryFlagStemGiven);
        out << ", \"beamStart\": " << flag(EntryFlagGroupStart) << ", \"notes\": [";
        for (int k = 0; !rest && k < entry->count; ++k) {
            auto* note = static_cast<FCNote*>(entry->GetItemAt(k));
            if (!note) continue;
            const EXNOTE fields = *note->noteRecord;
            const char letter = char(note->CalcPitchChar());
            out << (k ? ", " : "")
                << "{\"letter\": " << (letter ? JsonString(std::string(1, letter)) : "null")
                << ", \"alter\": " << note->CalcPitchRaiseLower()
                << ", \"displacement\": " << fields.displacement
                << ", \"actualDisplacement\": " << note->CalcActualDisplacement()
                << ", \"tied\": " << ((fields.noteFlags & NoteFlagTie) ? "true" : "false") << "}";
        }
        FCArticulations articulations;
        articulations.entry = entry;
        articulations.LoadAll(FrameworkVersion);
        EDTTuplet2005 tuplet;
        int tuplets = 0;
        while (entry->_GetTupletDef(std::int16_t(tuplets), &tuplet)) ++tuplets;
        out << "], \"articulations\": " << articulations.count << ", \"tuplets\": " << tuplets;
        if (record.flags & EntryFlagLyrics) out << ", \"lyrics\": " << LyricsOf(record.entryNumber);
        out << "}";

        return true;
    }

private:
    List list_;
};

void DumpEntries(std::ostringstream& out) {
    out << "\"entries\": [";
    EntryWriter writer(out);
    FCBrowserNoteEntries browser;
    browser.ForEach(&writer);
    out << "\n  ]";
}

void DumpExpressions(std::ostringstream& out, const FCMusicRegion& document) {
    out << "\"expressions\": [";
    List list(out);
    for (int measure = document.startMeasure; measure <= document.endMeasure; ++measure) {
        for (int slot = document.startSlot; slot <= document.endSlot; ++slot) {
            const int staff = FX_SlotToInst(slot, 0, FrameworkVersion);
            FCCell cell(measure, staff);
            FCExpressions expressions;
            expressions.LoadAllInCell(&cell, FCStaffListElement::STAFFLISTMODE_DC, FrameworkVersion);
            for (int i = 0; i < expressions.count; ++i) {
                auto* expression = static_cast<FCExpression*>(expressions.GetItemAt(i));
                std::unique_ptr<FCTextExpressionDef> definition(
                    expression ? expression->CreateTextExpressionDef() : nullptr);
                if (!definition) continue;
                list.Next() << "{\"measure\": " << measure << ", \"staff\": " << staff
                            << ", \"text\": " << JsonString(PlainText(definition->CreateTextString())) << "}";
            }
        }
    }
    out << "\n  ]";
}

}  // namespace

FX_EXPORT std::uint32_t FXCALL FinaleExtensionVersion(std::uint32_t hostVersion) {
    SetFinaleFrameworkVersion(hostVersion);
    return FinaleExtensionInterfaceVersion;
}

FX_EXPORT std::uint32_t FXCALL FinaleExtensionInit(std::uint32_t, std::uint32_t* options) {
    if (options) *options |= 1;
    return 1;
}

FX_EXPORT std::uint32_t FXCALL FinaleExtensionEnumerate(std::uint32_t, std::uint32_t index,
                                                        FXMenuItemRecord* item) {
    if (static_cast<std::int16_t>(index) > 0 || !item) return 0;
    std::snprintf(item->displayName, sizeof item->displayName, "%s", "Score Dump");
    std::snprintf(item->description, sizeof item->description, "%s",
                  "Prints what the framework sees as JSON.");
    std::snprintf(item->menuText, sizeof item->menuText, "%s", "Dump");
    item->itemWord1 = 1;
    item->itemWord2 = 0;
    return 1;
}

// Dumps the whole current document, whatever the selection.
FX_EXPORT std::uint32_t FXCALL FinaleExtensionInvoke(HWND, std::uint32_t, EREGION*, std::uint32_t) {
    FCMusicRegion document(nullptr);
    document.SetFullDocument();
    // The dump is made whole before any of it is printed; one that cannot be made or printed
    // answers 0, after saying why.
    const fxhost::Result printed = fxhost::WriteStandardOutput([&](std::ostream& text) {
        std::ostringstream out;
        out << "{\n  ";
        DumpMeasures(out);
        out << ",\n  ";
        DumpStaves(out, document);
        out << ",\n  ";
        DumpEntries(out);
        out << ",\n  ";
        DumpExpressions(out, document);
        out << "\n}\n";
        text << fxhost::CompleteText(out);
    });
    if (!printed) std::fprintf(stderr, "fxhost: %s\n", printed.message.c_str());
    return printed ? 1 : 0;
}

FX_EXPORT void FXCALL FinaleExtensionTerminate(std::uint32_t) {}

FX_EXPORT std::uint32_t FXCALL FinaleExtensionGetMenuStatus(std::uint32_t) { return 1; }
