// A plug-in that prints, as JSON, what the framework sees in the current document: measures
// with their printed numbers and keys, staves, every note entry with its notes' pitches, its
// grace (with its slash) and cue flags, stem and beam group and lyric syllables, and the
// expressions. Every value comes through the framework's own classes; the meaning of the entry
// flags and the lyric records is the shared record layout's. It stands on the framework alone,
// as any plug-in does, and writes and escapes its output itself.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <string_view>

#include "framework/finaleframework.h"
#include "pdk/fxextension.h"

namespace {

// The length of the valid UTF-8 sequence at `at` (1 to 4), or 0 where none starts: a valid
// sequence is the shortest form of a code point up to U+10FFFF that is no surrogate.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
    const auto lead = std::uint8_t(text[at]);
    if (lead < 0x80) return 1;
    const std::size_t length = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    std::uint32_t code = lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = std::uint8_t(text[at + k]);
        if ((next & 0xC0) != 0x80) return 0;
        code = code << 6 | (next & 0x3Fu);
    }
    constexpr std::uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid = code >= shortest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    return valid ? length : 0;
}

// A JSON string literal with its quotes. Host text is 8-bit: valid UTF-8 sequences are kept and
// every other byte is read as Latin-1, so "caf\xE9" gives "café" and the dump is always UTF-8;
// ", \ and control characters are escaped.
std::string JsonString(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = SequenceLength(text, i);
        const auto c = std::uint8_t(text[i]);
        if (length == 0) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (length > 1) {
            out.append(text, i, length);
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += char(c);
        }
        i += length == 0 ? 1 : length;
    }
    return out + "\"";
}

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

// Prints the text whole; one that cannot be printed answers false, after saying why.
bool Print(const std::string& text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
        return true;
    std::fprintf(stderr, "fxhost: cannot write standard output: %s\n", std::strerror(errno ? errno : ENOSPC));
    return false;
}

// Dumps the whole current document, whatever the selection. The dump is made whole before any
// of it is printed; one that cannot be made or printed answers 0, after saying why.
std::uint32_t DumpDocument(HWND, EREGION*) {
    FCMusicRegion document(nullptr);
    document.SetFullDocument();
    std::string text;
    try {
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
        // A string stream that cannot grow only sets its bad bit and keeps what it has.
        if (out.bad()) throw std::bad_alloc();
        text = out.str();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "fxhost: standard output: out of memory\n");
        return 0;
    }
    return Print(text) ? 1 : 0;
}

}  // namespace

const FXExtensionCommand fxExtensionCommand = {"Score Dump", "Prints what the framework sees as JSON.",
                                               "Dump", &DumpDocument};
