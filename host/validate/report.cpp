// The validator's report, as text and as JUnit XML.
#include "validate/report.h"

#include <iostream>
#include <sstream>

#include "output/textformat.h"

namespace fxhost::validation {

// Turns finished check results into output for people and for CI. PrintVerdict writes and flushes
// one line for a result, PrintSummary counts a whole list by outcome, and WriteJUnit builds an XML
// report from the same list and hands it to WriteWholeFile. The functions share no state and leave
// the results unchanged.
void PrintVerdict(const CheckResult& result) {
    std::cout << OutcomeName(result.verdict.outcome) << " " << result.name << ": " << result.verdict.reason
              << std::endl;
}

void PrintSummary(const std::vector<CheckResult>& results) {
    // Indexed by the outcome's numeric value, so the values of Outcome must stay within 0 to 3; a
    // fifth outcome needs a larger array and a place in the line below.
    std::size_t counts[4] = {};
    for (const CheckResult& result : results) ++counts[int(result.verdict.outcome)];
    std::cout << "validate: " << Plural(results.size(), "check", "checks") << ": "
              << counts[int(Outcome::Pass)] << " passed, " << counts[int(Outcome::Fail)] << " failed, "
              << counts[int(Outcome::Warn)] << " warned, " << counts[int(Outcome::Skip)] << " skipped"
              << std::endl;
}

// JUnit has no notion of a warning, so a warned check counts as neither failed nor skipped and
// shows its outcome only in its system-out text. The time is the sum of the checks' own times:
// 1.25 s and 0.5 s give 1.75 s.
Result WriteJUnit(const std::string& path, const ValidateSettings& settings,
                  const std::vector<CheckResult>& results) {
    std::size_t failures = 0, skipped = 0;
    double seconds = 0;
    for (const CheckResult& result : results) {
        failures += result.verdict.outcome == Outcome::Fail;
        skipped += result.verdict.outcome == Outcome::Skip;
        seconds += result.seconds;
    }
    std::ostringstream out;
    const std::string time = Decimal(seconds, 3);
    // Used for both the outer and the inner element, which agree because there is a single suite.
    // Errors are a fixed 0, as crashes and hangs arrive here as failed verdicts.
    const std::string counts = "tests=\"" + std::to_string(results.size()) + "\" failures=\"" +
                               std::to_string(failures) + "\" errors=\"0\" skipped=\"" +
                               std::to_string(skipped) + "\" time=\"" + time + "\"";
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<testsuites name=\"fxhost validate\" " << counts << ">\n"
        << "  <testsuite name=\"" << XmlText(settings.plugin) << "\" " << counts << ">\n"
        << "    <properties>\n"
        << "      <property name=\"level\" value=\"" << settings.level << "\"/>\n"
        << "      <property name=\"seed\" value=\"" << settings.seed << "\"/>\n"
        << "    </properties>\n";
    for (const CheckResult& result : results) {
        // Printable gets the raw text and XmlText comes last, so the escapes it writes are not
        // processed again.
        out << "    <testcase classname=\"validate\" name=\"" << XmlText(Printable(result.name))
            << "\" time=\"" << Decimal(result.seconds, 3) << "\">";
        const std::string reason = XmlText(Printable(result.verdict.reason));
        switch (result.verdict.outcome) {
            case Outcome::Fail:
                out << "<failure message=\"" << reason << "\"/>";
                break;
            case Outcome::Skip:
                out << "<skipped message=\"" << reason << "\"/>";
                break;
            // Passed and warned checks both come here; the outcome's name in the text tells them
            // apart.
            default:
                out << "<system-out>" << OutcomeName(result.verdict.outcome) << ": " << reason
                    << "</system-out>";
        }
        out << "</testcase>\n";
    }
    out << "  </testsuite>\n</testsuites>\n";
    // The report is complete in memory before the file is written, and a failure to write it is
    // the caller's to handle through the Result.
    return WriteWholeFile(path, [&](std::ostream& file) { file << CompleteText(out); });
}

}  // namespace fxhost::validation
