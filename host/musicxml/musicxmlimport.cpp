// Reading MusicXML: the bytes are decoded (and unpacked from an archive), parsed, and read
// part by part into a model of entries, expressions and measures, which is then laid down as
// host records; what the records do not model is kept with the document.
#include "musicxml/musicxmlimport.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <new>
#include <pugixml.hpp>
#include <sstream>
#include <string_view>
#include <vector>

#include "musicxml/scorearchive.h"
#include "musicxml/scorereader.h"
#include "musicxml/textdecoding.h"

namespace fxhost {

namespace musicxml {

Document Reader::Read() {
    if (Named(root_, {"score-timewise"}))
        Fail(root_, "score-timewise scores are not read; only score-partwise");
    if (!Named(root_, {"score-partwise"})) Fail(root_, Quoted(root_) + " is not a MusicXML score-partwise");
    ReadPartList();
    KeepHeader();
    int staves = 0;
    // Each part is read right after its survey, while its nodes are still in the cache. Every
    // survey still comes before any reading in what fails the score: a part that cannot be read
    // fails it only when no later part fails its survey.
    std::exception_ptr unread;
    for (std::size_t partIndex = 0; partIndex < parts_.size(); ++partIndex) {
        Part& part = parts_[partIndex];
        Survey(part);
        if (part.measures.size() != parts_.front().measures.size())
            Fail(part.part, "part " + part.id + " has " + std::to_string(part.measures.size()) +
                                " measures where part " + parts_.front().id + " has " +
                                std::to_string(parts_.front().measures.size()));
        part.firstStaff = staves + 1;
        staves += part.staves;
        kept_.parts[part.firstStaff] = std::move(part.kept);
        for (const auto& [voice, layer] : part.layers)
            kept_.voices[{part.firstStaff + voice.first - 1, layer}] = voice.second;
        if (staves > MaxStaves)
            Fail(part.part, "the score has more than " + std::to_string(MaxStaves) + " staves");
        for (int index = 0; index < part.staves; ++index) {
            Staff staff;
            staff.partStaff = index;
            staff.partStaves = part.staves;
            if (index == 0) {
                staff.named = true;
                staff.name = Shown(Text(part.scorePart.child("part-name")));
            }
            staves_.push_back(staff);
        }
        if (unread) continue;
        if (partIndex == 0) {
            for (const ClefShape& clef : StandardClefs) clefShapes_.push_back(clef);
            measures_.resize(part.measures.size());
        }
        try {
            ReadPart(part, int(partIndex));
        } catch (...) {
            unread = std::current_exception();
        }
    }
    if (unread) std::rethrow_exception(unread);
    return Build();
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

ScoreImport ReadScore(const std::string& bytes, const std::string& name) {
    ScoreImport result;
    std::string place = name;
    // The text being read, whose lines the messages count: the bytes themselves, or what `held`
    // keeps where they had to be unpacked or converted.
    std::string held;
    std::string_view text;
    Skipped skipped;
    try {
        try {
            if (IsArchive(bytes)) held = Unpack(bytes, name, place, held, text);
            DecodeText(IsArchive(bytes) ? held : bytes, held, text);
            pugi::xml_document document;
            ParseXml(document, text);
            if (!document.document_element()) FailAnywhere("the file holds no XML element");
            Reader reader(document.document_element(), text, skipped);
            result.document = reader.Read();
            for (const std::string& change : reader.Changes())
                result.changed += (result.changed.empty() ? "" : ", ") + change;
        } catch (const ImportError& error) {
            std::string where = place;
            if (error.offset >= 0 && !text.empty())
                where += ":" + std::to_string(Lines(text).LineOf(error.offset));
            result.error = where + ": " + error.message;
        }
    } catch (const std::bad_alloc&) {
        result.error = place + ": out of memory";
    } catch (const std::exception& error) {
        result.error = place + ": " + error.what();
    } catch (...) {
        result.error = place + ": cannot be read";
    }
    if (!result.error.empty()) {
        result.document.reset();
        return result;
    }
    result.skipped = SkippedLine(skipped);
    return result;
}

}  // namespace

std::string ScoreImport::Summary() const {
    std::string line = skipped.empty() ? "" : "skipped " + skipped;
    if (!changed.empty()) line += (line.empty() ? "" : "; ") + changed;
    return line;
}

ScoreImport ImportScore(const std::string& bytes, const std::string& name) {
    try {
        return ReadScore(bytes, name);
    } catch (...) {
        ScoreImport failed;
        failed.error = name + ": cannot be read";
        return failed;
    }
}

ScoreImport ImportScoreFile(const std::string& path) {
    const auto failed = [&](const std::string& why) {
        ScoreImport failure;
        failure.error = path + ": " + why;
        return failure;
    };
    std::string bytes;
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) return failed("cannot be opened");
        // A file whose size is known is refused unread, or read into room made once.
        std::error_code error;
        const std::uintmax_t size =
            std::filesystem::is_regular_file(path, error) ? std::filesystem::file_size(path, error) : 0;
        if (!error && size > LargestScore) return failed(LargerThanAScore());
        if (!error) bytes.reserve(std::size_t(size));
        // Read piece by piece up to the most a score may be, so that an input without end
        // (/dev/zero) is refused rather than read until memory runs out.
        std::vector<char> piece(1 << 20);
        while (in && bytes.size() <= LargestScore) {
            in.read(piece.data(), std::streamsize(piece.size()));
            bytes.append(piece.data(), std::size_t(in.gcount()));
        }
        if (in.bad()) return failed("cannot be read");
        if (bytes.size() > LargestScore) return failed(LargerThanAScore());
    } catch (const std::bad_alloc&) {
        return failed("out of memory");
    } catch (...) {
        return failed("cannot be read");
    }
    return ImportScore(bytes, path);
}

}  // namespace fxhost
