// fxhost validate --scores: the cases of every score, run a few at a time, each in a process of
// its own; progress while they run, then the verdicts in the cases' order and the reports.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "musicxml/musicxmlimport.h"
#include "output/textformat.h"
#include "validate/corpus.h"
#include "validate/report.h"
#include "validate/runcheck.h"

namespace fxhost {
namespace {

using namespace validation;

// It asks about standard output alone, so output sent to a file or a pipe counts as no terminal
// even when the command was typed at one.
bool OnTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(fileno(stdout)) != 0;
#endif
}

// "0:42", "1:05:00"
std::string Clock(double seconds) {
    // Adding a half before the cut rounds to the nearest second, so 59.6 becomes 60 and prints as
    // "1:00".
    const long total = long(seconds + 0.5);
    char text[32];
    // For 3900 seconds the hours are 1, the minutes 65 % 60 = 5 and the seconds 0, which gives
    // "1:05:00".
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

// The cases of every score: one that fails where the score does not read, else each item
// under each selection.
std::vector<CorpusCase> CasesOf(const ValidateSettings& settings, const std::vector<std::string>& items) {
    std::vector<CorpusCase> cases;
    for (const std::string& score : ScoresUnder(settings.scores)) {
        const std::string path = (std::filesystem::path(settings.scores) / score).string();
        const ScoreImport read = ImportScoreFile(path);
        // An unreadable score still becomes a case, so it shows up in the counts and reports. Its
        // verdict is set already; RunCases recognises that by a non-empty reason and starts no
        // process for it.
        if (!read.document) {
            CorpusCase unread{score,     path, "reading", {}, 0, "-", Failed(read.message),
                              "nothing", {},   false,     0};
            cases.push_back(unread);
            continue;
        }
        // The seed goes into the choice of selections. For each selection the items follow in menu
        // order, with the verdict left empty to mean "not yet judged".
        for (const NamedRegion& selection : SelectionsOf(*read.document, score, settings.seed))
            for (std::size_t item = 0; item < items.size(); ++item)
                cases.push_back({score,
                                 path,
                                 selection.name,
                                 selection.region,
                                 int(item),
                                 items[item],
                                 {},
                                 "",
                                 {},
                                 false,
                                 0});
    }
    return cases;
}

// What the process of a case reported, into the case.
void Take(CorpusCase& c, const CheckResult& result) {
    c.verdict = result.verdict;
    c.seconds = result.seconds;
    // A note that was not reported reads as an empty string, so the lines below need not tell
    // missing from empty.
    const auto note = [&](const char* name) {
        const auto found = result.notes.find(name);
        return found == result.notes.end() ? std::string() : found->second;
    };
    c.changes = note("changes");
    if (c.changes.empty()) c.changes = "unknown: the case did not finish";
    // Whatever text the note holds counts as yes; only an empty or missing one means there are no
    // pictures.
    c.pictures = !note("pictures").empty();
    const std::string measures = note("changed-measures");
    for (std::size_t at = 0; at < measures.size();) {
        // At the last number find gives npos, and min turns that into the length. Without it,
        // comma + 1 would wrap to 0 and the loop would start over. "3,12" gives 3 with at = 2,
        // then 12 with at = 5, past the end.
        const std::size_t comma = std::min(measures.find(',', at), measures.size());
        c.changedMeasures.push_back(std::atoi(measures.substr(at, comma - at).c_str()));
        at = comma + 1;
    }
}

// Progress: on a terminal one line that is rewritten; elsewhere a line per score once its
// cases are all done.
class Progress {
public:
    // The cases are kept by reference, so the vector must outlive this object and must not grow or
    // shrink meanwhile. The clock starts here as well.
    explicit Progress(const std::vector<CorpusCase>& cases) : cases_(cases), terminal_(OnTerminal()) {
        for (const CorpusCase& c : cases) ++left_[c.score];
    }

    // Workers call this from their own threads, exactly once for each case; a second call would
    // upset the countdown in left_.
    void Done(const CorpusCase& c) {
        // The lock covers the counters, the maps and the printing, so that lines of two workers do
        // not mix.
        std::lock_guard<std::mutex> lock(mutex_);
        ++done_;
        const double elapsed = Seconds();
        if (terminal_) {
            // The elapsed time is that of the whole run, so the jobs running side by side are
            // already in the average. After 20 s with 10 of 40 cases done, 20 / 10 * 30 leaves 60
            // s, shown as "1:00".
            const double left = elapsed / double(done_) * double(cases_.size() - done_);
            const std::string count =
                "[" + std::to_string(done_) + "/" + std::to_string(cases_.size()) + "] ";
            const std::string times = " " + Decimal(c.seconds, 1) + " s, " + Clock(left) + " left";
            // One line of a narrow terminal, so that the next one overwrites it whole.
            std::string name = c.Name();
            // The min keeps the unsigned subtraction from wrapping when count and times alone fill
            // the line; the name then gets no room.
            const std::size_t room = 79 - std::min<std::size_t>(79, count.size() + times.size());
            if (name.size() > room) {
                std::size_t cut = room > 3 ? room - 3 : 0;
                // In UTF-8 the bytes after a character's first have the form 10xxxxxx. Stepping
                // back over them puts the cut before a whole character.
                while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
                    --cut;  // whole characters
                name = name.substr(0, cut) + "...";
            }
            std::cout << "\r\x1b[K" << count << name << times << std::flush;
            return;
        }
        Tally& tally = tallies_[c.score];
        ++tally.cases;
        tally.failed += c.verdict.outcome == Outcome::Fail;
        tally.seconds += c.seconds;
        // Cases of one score may finish in any order, so a countdown, not the last index, tells
        // when its line is due.
        if (--left_[c.score] == 0)
            std::cout << "[" << done_ << "/" << cases_.size() << "] " << c.score << ": "
                      << Plural(tally.cases, "case", "cases") << ", " << tally.failed << " failed, "
                      << Decimal(tally.seconds, 1) << " s" << std::endl;
    }

    // It takes no lock, so it belongs after the workers have been joined.
    void End() {
        if (terminal_ && done_) std::cout << "\r\x1b[K" << std::flush;
    }

    // Done calls this while holding the mutex, so it must not lock it again. It reads only the
    // constant start time.
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    }

private:
    struct Tally {
        std::size_t cases = 0, failed = 0;
        double seconds = 0;
    };
    const std::vector<CorpusCase>& cases_;
    const bool terminal_;
    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::mutex mutex_;
    std::size_t done_ = 0;
    std::map<std::string, std::size_t> left_;
    std::map<std::string, Tally> tallies_;
};

// Runs the cases not yet judged, `jobs` at a time; each result goes to its own case, so the
// order of the cases is that of the folder whatever finishes first.
void RunCases(std::vector<CorpusCase>& cases, const ValidateSettings& settings, Progress& progress) {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // The atomic increment hands each index to one worker only. Past the end every worker
        // draws a number that is too large and stops.
        for (std::size_t index; (index = next++) < cases.size();) {
            CorpusCase& c = cases[index];
            // A case that came with a verdict is not run but is still reported, or the progress
            // would never reach its total.
            if (c.verdict.reason.empty()) Take(c, RunCheck(CaseCheckName(index, c), settings));
            progress.Done(c);
        }
    };
    std::vector<std::thread> workers;
    // With 8 jobs and 3 cases this gives 3; with no cases, or a job count of 0, it gives 1.
    const int jobs = std::max(1, std::min<int>(settings.jobs, int(cases.size())));
    // The count starts at 1 because the calling thread does the work of one job itself.
    for (int job = 1; job < jobs; ++job) workers.emplace_back(work);
    work();
    // The workers use local variables by reference, so they must end before this function returns.
    for (std::thread& worker : workers) worker.join();
}

}  // namespace

ValidateResult ValidateScores(const ValidateSettings& settings) {
    std::cout << "validating " << settings.plugin << " on the scores under " << settings.scores << ", seed "
              << settings.seed << ", " << Plural(std::size_t(settings.jobs), "job", "jobs") << std::endl;
    ValidateResult result;
    // The folders are made before any case runs, so a bad path ends the command at once rather
    // than after a long run. Folders that exist already are no error.
    if (!settings.report.empty()) {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(settings.report) / "pictures", error);
        if (error) {
            result.failed = true;
            result.report = Result::Unwritable("--report: cannot make the folder " + settings.report + ": " +
                                               error.message());
            return result;
        }
    }
    const CheckResult menu = RunCheck("score-items", settings);
    std::vector<std::string> items;
    // The items are noted as "item0", "item1" and so on; the first missing number ends the list.
    for (std::size_t item = 0; menu.notes.count("item" + std::to_string(item)); ++item)
        items.push_back(menu.notes.at("item" + std::to_string(item)));

    std::vector<CorpusCase> cases;
    // Without a menu there is nothing to invoke, so the failure itself becomes the single case and
    // passes through the same reports.
    if (menu.verdict.outcome == Outcome::Fail)
        cases.push_back(
            {"-", settings.plugin, "-", {}, 0, "menu items", menu.verdict, "nothing", {}, false, 0});
    else
        cases = CasesOf(settings, items);
    // The list of cases is complete from here on, as Progress refers to it. The time it measures
    // leaves out the menu check and the reading of the scores.
    Progress progress(cases);
    RunCases(cases, settings, progress);
    progress.End();
    const double seconds = progress.Seconds();

    std::vector<CheckResult> results;
    for (const CorpusCase& c : cases) {
        results.push_back({c.Name(), c.verdict, c.seconds, {}, {}});
        PrintVerdict(results.back());
        std::cout << "  changed: " << c.changes << "\n";
    }
    PrintSummary(results);
    std::cout << "validate: " << Decimal(seconds, 1) << " s" << std::endl;
    // A run without cases counts as failed, so that a wrong folder does not look like success.
    // Outcomes other than Fail do not fail the run.
    result.failed = cases.empty() || std::any_of(cases.begin(), cases.end(), [](const CorpusCase& c) {
                        return c.verdict.outcome == Outcome::Fail;
                    });
    if (cases.empty()) std::cout << "validate: no score under " << settings.scores << std::endl;
    const auto written = [&](Result file, const char* option) {
        // The brackets join the colon to a std::string first; option and ": " are both plain
        // pointers and cannot be added.
        if (!file) file.message = option + (": " + file.message);
        result.report = std::move(file);
    };
    if (!settings.junit.empty()) written(WriteJUnit(settings.junit, settings, results), "--junit");
    // The page is written only while no error is held, so its result cannot replace a JUnit error.
    if (result.report && !settings.report.empty())
        written(WritePage(settings.report, settings, cases, seconds), "--report");
    return result;
}

}  // namespace fxhost
