// Reading MusicXML: the bytes are decoded (and unpacked from an archive), parsed, and read
// part by part into the score model, which is then laid down as host records; the document
// spaces the measures read without a width, and keeps what the records do not model.
#include "musicxml/musicxmlimport.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <new>
#include <pugixml.hpp>
#include <string_view>
#include <vector>

#include "document/notespacing.h"
#include "musicxml/reading/recordbuilding.h"
#include "musicxml/reading/scorereader.h"
#include "musicxml/reading/textdecoding.h"
#include "musicxml/scorearchive.h"

namespace fxhost {

namespace musicxml {

void Reader::AddStaves(const ListedPart& part) {
    for (int index = 0; index < part.staves; ++index) {
        Staff staff;
        staff.partStaff = index;
        staff.partStaves = part.staves;
        if (index == 0) {
            staff.named = true;
            staff.name = Shown(Text(part.scorePart.child("part-name")));
        }
        score_.read.model.staves.push_back(staff);
    }
}

ScoreRead Reader::Read() {
    if (Named(root_, {"score-timewise"}))
        Fail(root_, "score-timewise scores are not read; only score-partwise");
    if (!Named(root_, {"score-partwise"})) Fail(root_, Quoted(root_) + " is not a MusicXML score-partwise");
    ReadPartList();
    KeepHeader();
    ScoreModel& model = score_.read.model;
    KeptMaterial& kept = score_.read.kept;
    int staves = 0;
    // Each part is read right after its survey, while its nodes are still in the cache. Every
    // survey still comes before any reading in what fails the score: a part that cannot be read
    // fails it only when no later part fails its survey.
    std::exception_ptr unread;
    for (std::size_t partIndex = 0; partIndex < parts_.size(); ++partIndex) {
        ListedPart& part = parts_[partIndex];
        PartReader reader(part, score_);
        reader.Survey();
        if (part.measures.size() != parts_.front().measures.size())
            Fail(part.part, "part " + part.id + " has " + std::to_string(part.measures.size()) +
                                " measures where part " + parts_.front().id + " has " +
                                std::to_string(parts_.front().measures.size()));
        part.firstStaff = staves + 1;
        staves += part.staves;
        kept.parts[part.firstStaff] = std::move(part.kept);
        // The voice a layer writes: its first, where voices that take turns share it.
        for (const auto& [voice, place] : part.layers)
            if (!place.shares) kept.voices[{part.firstStaff + voice.first - 1, place.layer}] = voice.second;
        if (staves > MaxStaves)
            Fail(part.part, "the score has more than " + std::to_string(MaxStaves) + " staves");
        AddStaves(part);
        if (unread) continue;
        if (partIndex == 0) {
            for (const ClefShape& clef : StandardClefs) model.clefShapes.push_back(clef);
            model.measures.resize(part.measures.size());
        }
        try {
            reader.Read(int(partIndex));
        } catch (...) {
            unread = std::current_exception();
        }
    }
    if (unread) std::rethrow_exception(unread);
    return std::move(score_.read);
}

}  // namespace musicxml

namespace {

using namespace musicxml;

std::string SkippedLine(const Skipped& skipped) {
    std::vector<std::pair<std::string, int>> counts(skipped.begin(), skipped.end());
    std::stable_sort(counts.begin(), counts.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string line;
    for (const auto& [what, count] : counts) {
        if (!line.empty()) line += ", ";
        // "incomplete tuplet[s]": the ending in brackets is the plural's.
        std::string named = what;
        if (const std::size_t open = named.find('['); open != std::string::npos) {
            const std::size_t close = named.find(']', open);
            named = named.substr(0, open) + (count == 1 ? "" : named.substr(open + 1, close - open - 1)) +
                    named.substr(close + 1);
        }
        line += std::to_string(count) + " " + named;
    }
    return line;
}

// The text being read and the name its messages give it: the file as given, or the score
// inside an archive. The text is the bytes themselves, or what `held` keeps where they had to
// be unpacked or converted.
struct Source {
    std::string place;
    std::string held;
    std::string_view text;
};

// Where a message or a repair points: the file and, where the offset is known, its line.
std::string PlaceOf(const Source& source, const Lines& lines, std::ptrdiff_t offset) {
    return offset >= 0 && !source.text.empty() ? source.place + ":" + std::to_string(lines.LineOf(offset))
                                               : source.place;
}

void ReadInto(ScoreImport& result, const std::string& bytes, const std::string& name, Source& source) {
    Skipped skipped;
    if (IsArchive(bytes)) source.held = Unpack(bytes, name, source.place, source.held, source.text);
    DecodeText(IsArchive(bytes) ? source.held : bytes, source.held, source.text);
    pugi::xml_document document;
    ParseXml(document, source.text);
    if (!document.document_element()) FailAnywhere("the file holds no XML element");
    ScoreRead read = Reader(document.document_element(), source.text, skipped).Read();
    RecordBuilder builder(read.model, read.kept, skipped);
    result.document = builder.Build();
    // Measures the score gives no width take the host's note spacing; what was kept remembers
    // the layout each measure was read with.
    SpaceMeasuresWithoutWidth(*result.document);
    LayDownKept(*result.document, std::move(read.kept));
    for (const std::string& change : builder.Changes())
        result.changed += (result.changed.empty() ? "" : ", ") + change;
    result.skipped = SkippedLine(skipped);
    if (read.repairs.empty()) return;
    const Lines lines(source.text);
    for (const Repair& repair : read.repairs)
        result.repairs.push_back(PlaceOf(source, lines, repair.offset) + ": " + repair.assumed);
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ImportError{"cannot be opened"};
    // A file whose size is known is refused unread, or read into room made once.
    std::error_code error;
    const std::uintmax_t size =
        std::filesystem::is_regular_file(path, error) ? std::filesystem::file_size(path, error) : 0;
    if (!error && size > LargestScore) throw ImportError{LargerThanAScore()};
    std::string bytes;
    if (!error) bytes.reserve(std::size_t(size));
    // Read piece by piece up to the most a score may be, so that an input without end
    // (/dev/zero) is refused rather than read until memory runs out.
    std::vector<char> piece(1 << 20);
    while (in && bytes.size() <= LargestScore) {
        in.read(piece.data(), std::streamsize(piece.size()));
        bytes.append(piece.data(), std::size_t(in.gcount()));
    }
    if (in.bad()) throw ImportError{"cannot be read"};
    if (bytes.size() > LargestScore) throw ImportError{LargerThanAScore()};
    return bytes;
}

// Reads the score whose bytes `bytes` gives (into the string it is handed, where they have to
// be read first): the one place where whatever stops an import becomes its message.
template <typename Bytes>
ScoreImport Imported(const std::string& name, Bytes bytes) {
    Source source{name, {}, {}};
    std::string read;
    std::string message;
    try {
        ScoreImport result;
        ReadInto(result, bytes(read), name, source);
        return result;
    } catch (const ImportError& error) {
        message = PlaceOf(source, Lines(source.text), error.offset) + ": " + error.message;
    } catch (const std::bad_alloc&) {
        message = source.place + ": out of memory";
    } catch (const std::exception& error) {
        message = source.place + ": " + error.what();
    } catch (...) {
        message = source.place + ": cannot be read";
    }
    ScoreImport failed;
    failed.kind = Result::Kind::Unreadable;
    failed.message = std::move(message);
    return failed;
}

}  // namespace

std::string ScoreImport::Summary() const {
    std::string line = skipped.empty() ? "" : "skipped " + skipped;
    if (!changed.empty()) line += (line.empty() ? "" : "; ") + changed;
    return line;
}

ScoreImport ImportScore(const std::string& bytes, const std::string& name) {
    return Imported(name, [&](std::string&) -> const std::string& { return bytes; });
}

ScoreImport ImportScoreFile(const std::string& path) {
    return Imported(path, [&](std::string& read) -> const std::string& { return read = FileBytes(path); });
}

}  // namespace fxhost
