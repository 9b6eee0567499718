// Scores of the voices notation programs write and the host once refused: a piano piece whose
// left hand crosses to the upper staff, five voices on one staff, a staff beyond those declared.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace voicescores {

// A note of a voice on a staff, in divisions of 2 to the quarter.
inline std::string Note(char step, int octave, int duration, const char* type, int voice, int staff,
                        const std::string& more = "") {
    return std::string("<note><pitch><step>") + step + "</step><octave>" + std::to_string(octave) +
           "</octave></pitch><duration>" + std::to_string(duration) + "</duration><voice>" +
           std::to_string(voice) + "</voice><type>" + type + "</type><staff>" + std::to_string(staff) +
           "</staff>" + more + "</note>\n";
}

inline std::string Backup(int duration) {
    return "<backup><duration>" + std::to_string(duration) + "</duration></backup>\n";
}

// A part of two staves, 4/4, whose measures are `measures`.
inline std::string PianoScore(const std::vector<std::string>& measures, int staves = 2) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise "
        "version=\"3.1\">\n<part-list><score-part "
        "id=\"P1\"><part-name>Piano</part-name></score-part></part-list>\n<part id=\"P1\">\n";
    for (std::size_t m = 0; m < measures.size(); ++m) {
        text += "<measure number=\"" + std::to_string(m + 1) + "\">\n";
        if (m == 0)
            text +=
                "<attributes><divisions>2</divisions><key><fifths>0</fifths></key><time><beats>4</beats>"
                "<beat-type>4</beat-type></time><staves>" +
                std::to_string(staves) +
                "</staves><clef number=\"1\"><sign>G</sign><line>2</line></clef><clef "
                "number=\"2\"><sign>F</sign><line>4</line></clef></attributes>\n";
        text += measures[m] + "</measure>\n";
    }
    return text + "</part>\n</score-partwise>\n";
}

// A piano piece of 22 notes a measure: eighths and quarter chords in the right hand; in the left,
// eighths whose middle two cross to the upper staff over halves tied across every other barline.
inline std::string CrossStaffPiano(int measures) {
    const char* steps = "CDEFGAB";
    std::vector<std::string> bars;
    for (int m = 1; m <= measures; ++m) {
        std::string bar;
        const auto beam = [](int k) {
            return std::string("<beam number=\"1\">") + (k % 2 ? "end" : "begin") + "</beam>";
        };
        for (int k = 0; k < 8; ++k) bar += Note(steps[(m + k) % 7], 5, 1, "eighth", 1, 1, beam(k));
        bar += Backup(8);
        for (int k = 0; k < 4; ++k) {
            bar += Note(steps[(m + 2 * k) % 7], 4, 2, "quarter", 2, 1);
            if (k >= 2)
                bar += "<note><chord/>" + Note(steps[(m + 2 * k + 2) % 7], 4, 2, "quarter", 2, 1).substr(6);
        }
        bar += Backup(8);
        for (int k = 0; k < 8; ++k) {
            const bool cross = k == 3 || k == 4;
            bar += Note(steps[(m + k) % 7], cross ? 4 : 3, 1, "eighth", 5, cross ? 1 : 2, beam(k));
        }
        bar += Backup(8);
        const bool stop = m % 2 == 0, start = m % 2 == 1 && m < measures;
        bar += Note(stop ? 'C' : 'G', 2, 4, "half", 6, 2,
                    stop ? "<notations><tied type=\"stop\"/></notations>" : "");
        bar += Note('C', 2, 4, "half", 6, 2, start ? "<notations><tied type=\"start\"/></notations>" : "");
        bars.push_back(bar);
    }
    return PianoScore(bars);
}

// Each score by a name.
inline std::vector<std::pair<std::string, std::string>> VoiceScores() {
    // Voices 1 to 5 on the upper staff over voice 9 on the lower, a measure each or all at once.
    const std::string left = Backup(8) + Note('C', 3, 8, "whole", 9, 2);
    std::vector<std::string> turns;
    std::string atOnce;
    for (int voice = 1; voice <= 5; ++voice) {
        turns.push_back(Note("CDEFG"[voice - 1], 5, 8, "whole", voice, 1) + left);
        atOnce += Note("CDEFG"[voice - 1], 4, 8, "whole", voice, 1) + Backup(8);
    }
    const std::string fermata = "<notations><fermata/></notations>";
    const std::string marked = "<notations><fermata/><articulations><accent/></articulations></notations>";
    return {
        {"CrossStaffPiano", CrossStaffPiano(24)},
        {"FiveVoicesTakingTurns", PianoScore(turns)},
        {"FiveVoicesAtOnce",
         PianoScore({atOnce + Note('C', 3, 8, "whole", 9, 2), Note('C', 4, 8, "whole", 1, 1)})},
        {"StaffBeyondStaves", PianoScore({Note('C', 5, 8, "whole", 1, 1, fermata) + left + Backup(8) +
                                          Note('E', 4, 8, "whole", 2, 3, marked)})},
    };
}

}  // namespace voicescores
