// Drawing scores as SVG.
#include "picture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "hostlayout.h"
#include "notespacing.h"
#include "outputfile.h"
#include "textformat.h"

namespace fxhost {

namespace {

constexpr double Scale = 0.5;  // pixels per EVPU
constexpr double Space = 8;    // pixels between two staff lines
constexpr double StaffHeight = 4 * Space;
constexpr double StaffGap = 56;
constexpr double SystemGap = 44;
constexpr double Margin = 24;
constexpr double TitleHeight = 28;

// The diatonic step (C4 = 0) of each clef's bottom staff line: treble, alto, tenor, bass.
constexpr int BottomLineSteps[] = {2, -4, -6, -10};

// The root of a key as a step from C (C = 0 ... B = 6): each sharp a fifth up, each flat a
// fifth down; a minor key's root lies a third below its major relative.
int RootStep(std::int16_t keyValue) {
    const int fifths = std::int8_t(keyValue & 0xFF);
    const bool minor = ((std::uint16_t(keyValue) >> 8) & 0xFF) == 1;
    return (((fifths * 4) % 7 + 7) % 7 + (minor ? 5 : 0)) % 7;
}

std::int16_t KeyOf(const Document& document, int measure) {
    const RecordBytes* record = document.Find(measure_record::Tag, RecordKey::Of(std::uint16_t(measure)));
    if (!record || record->size() < measure_record::KeySignature + 2) return 0;
    std::int16_t key;
    std::memcpy(&key, record->data() + measure_record::KeySignature, 2);
    return key;
}

// The printed number of a measure from the first measure number region that holds it.
std::string MeasureNumber(const Document& document, int measure) {
    const auto& records = document.AllRecords();
    auto regions = records.find(FXTag('S', 'O', 'M', 'N'));
    if (regions != records.end())
        for (const auto& [key, bytes] : regions->second) {
            if (bytes.size() < 142) continue;
            std::int16_t start, endLimit, offset;
            std::memcpy(&start, &bytes[132], 2);
            std::memcpy(&endLimit, &bytes[134], 2);
            std::memcpy(&offset, &bytes[140], 2);
            if (measure >= start && measure < endLimit) return std::to_string(measure + offset);
        }
    return std::to_string(measure);
}

// A coordinate in pixels, exactly as far as a viewer can tell.
std::string N(double pixels) { return Decimal(pixels, 2); }

class Drawing {
public:
    void Line(double x1, double y1, double x2, double y2, const char* style) {
        out_ << "<line x1=\"" << N(x1) << "\" y1=\"" << N(y1) << "\" x2=\"" << N(x2) << "\" y2=\"" << N(y2)
             << "\" class=\"" << style << "\"/>\n";
    }
    void Text(double x, double y, const std::string& text, const char* style) {
        out_ << "<text x=\"" << N(x) << "\" y=\"" << N(y) << "\" class=\"" << style << "\">" << XmlText(text)
             << "</text>\n";
    }
    void Notehead(double x, double y, bool filled) {
        out_ << "<ellipse cx=\"" << N(x) << "\" cy=\"" << N(y) << "\" rx=\"5\" ry=\"3.6\" class=\""
             << (filled ? "filled" : "hollow") << "\"/>\n";
    }
    void Rest(double x, double y) {
        out_ << "<rect x=\"" << N(x - 3) << "\" y=\"" << N(y - 4)
             << "\" width=\"6\" height=\"8\" class=\"rest\"/>\n";
    }
    std::string Text() const { return CompleteText(out_); }

private:
    std::ostringstream out_;
};

// Draws one document's systems from the top given; answers where the drawing ends.
double DrawDocument(Drawing& drawing, const Document& document, double top, double& widest) {
    const std::vector<int> starts = SystemStarts(document);
    const int staves = std::max(document.SlotCount(), 1);
    double y = top;
    for (std::size_t system = 0; system < starts.size(); ++system) {
        const int first = starts[system];
        const int last = system + 1 < starts.size() ? starts[system + 1] - 1 : document.MeasureCount();
        double systemWidth = 0;
        for (int m = first; m <= last; ++m) systemWidth += std::max<int>(document.MeasureWidth(m), 0) * Scale;
        widest = std::max(widest, systemWidth);
        for (int slot = 1; slot <= staves; ++slot) {
            const double staffTop = y + (slot - 1) * (StaffHeight + StaffGap);
            for (int line = 0; line < 5; ++line)
                drawing.Line(Margin, staffTop + line * Space, Margin + systemWidth, staffTop + line * Space,
                             "staff");
            double x = Margin;
            drawing.Line(x, staffTop, x, staffTop + StaffHeight, "barline");
            for (int m = first; m <= last; ++m) {
                const double width = std::max<int>(document.MeasureWidth(m), 0) * Scale;
                if (slot == 1) drawing.Text(x + 2, staffTop - 10, MeasureNumber(document, m), "number");
                const int root = RootStep(KeyOf(document, m));
                for (int layer = 0; layer < 4; ++layer) {
                    const auto* entries = document.FindEntries(document.StaffAt(slot), m, layer);
                    if (!entries) continue;
                    for (const EXENTRY& entry : *entries) {
                        const double noteX = x + NoteOffset(document, m, entry.position) * Scale;
                        const int clef = std::clamp<int>(entry.clefIndex, 0, 3);
                        const double bottom = staffTop + StaffHeight;
                        if (entry.noteCount <= 0 || !(entry.flags & EntryFlagNotes)) {
                            drawing.Rest(noteX, staffTop + StaffHeight / 2);
                            continue;
                        }
                        for (int k = 0; k < std::min<int>(entry.noteCount, EXENTRY_NOTE_SLOTS); ++k) {
                            const int step = entry.notes[k].displacement + root - BottomLineSteps[clef];
                            const double noteY = bottom - step * Space / 2;
                            // Ledger lines for notes above or below the staff.
                            for (int ledger = -2; ledger >= step; ledger -= 2)
                                drawing.Line(noteX - 8, bottom - ledger * Space / 2, noteX + 8,
                                             bottom - ledger * Space / 2, "staff");
                            for (int ledger = 10; ledger <= step; ledger += 2)
                                drawing.Line(noteX - 8, bottom - ledger * Space / 2, noteX + 8,
                                             bottom - ledger * Space / 2, "staff");
                            drawing.Notehead(noteX, noteY, entry.duration < 2048);
                        }
                    }
                }
                x += width;
                drawing.Line(x, staffTop, x, staffTop + StaffHeight, "barline");
            }
        }
        y += staves * (StaffHeight + StaffGap) + SystemGap;
    }
    return y;
}

}  // namespace

std::string DrawScore(const std::vector<PictureState>& states) {
    Drawing drawing;
    double y = Margin, widest = 0;
    for (const PictureState& state : states) {
        drawing.Text(Margin, y + 16, state.title, "title");
        y = DrawDocument(drawing, *state.document, y + TitleHeight + 24, widest) + SystemGap;
    }
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << N(widest + 2 * Margin) << "\" height=\""
        << N(y)
        << "\">\n<style>.staff{stroke:#444;stroke-width:1}.barline{stroke:#c00;stroke-width:2}"
           ".filled{fill:#000}.hollow{fill:#fff;stroke:#000;stroke-width:1.4}.rest{fill:#555}"
           ".number{font:11px sans-serif;fill:#c00}.title{font:bold 16px sans-serif}</style>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n"
        << drawing.Text() << "</svg>\n";
    return CompleteText(svg);
}

FileResult WritePicture(const std::string& path, const std::vector<PictureState>& states) {
    return WriteWholeFile(path, [&](std::ostream& out) { out << DrawScore(states); });
}

}  // namespace fxhost
