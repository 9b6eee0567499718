// The page of a run over real scores: one self-contained HTML file (its style and script
// inside, no network) with a summary, a table of the cases that sorts and filters, and a viewer
// of the selected case's three states, whose pictures lie beside the page.
#include <filesystem>
#include <sstream>

#include "output/textformat.h"
#include "validate/corpus.h"

namespace fxhost::validation {
namespace {

// The raw string goes into the page's style element as it stands, so a backslash such as the one
// in \25B2 reaches the browser and is read there as a CSS escape. The class names sorted-up,
// sorted-down, current and chosen are set by the script below. The pass and fail classes come from
// the verdict word that Row writes, so a renamed class has to change in each of these places.
constexpr char Style[] = R"(
body{font:14px sans-serif;margin:0;color:#222;background:#fafafa}
header{padding:12px 20px;background:#263238;color:#fff}
header h1{font-size:18px;margin:0 0 6px}
.summary span{margin-right:18px}
.failed-count{color:#ff8a80}
main{display:flex;gap:16px;padding:12px 20px;align-items:flex-start}
#list{flex:1 1 55%;min-width:0}
#viewer{flex:1 1 45%;position:sticky;top:12px;background:#fff;border:1px solid #ccc;padding:10px}
#viewer img{max-width:100%;border:1px solid #eee;background:#fff}
.tools{margin-bottom:8px}
.tools input{width:50%;padding:4px}
table{border-collapse:collapse;width:100%;background:#fff}
th,td{border:1px solid #ddd;padding:3px 6px;text-align:left;vertical-align:top}
th{background:#eceff1;cursor:pointer;user-select:none}
th.sorted-up::after{content:" \25B2"}
th.sorted-down::after{content:" \25BC"}
tr.case{cursor:pointer}
tr.case.current{outline:2px solid #1565c0}
td.verdict.pass{color:#2e7d32;font-weight:bold}
td.verdict.fail{color:#c62828;font-weight:bold}
.reason{color:#555}
.states button{margin-right:6px}
.states button.chosen{background:#1565c0;color:#fff}
.note{color:#555;margin:6px 0}
)";

// It works on the rows Row has written and reads their data attributes. At the end it applies the
// filter, then chooses the first failed case, or the first row if none failed. Choosing a row sets
// the title and the marks, and show() builds the picture's path: index 4 in state 2 gives
// pictures/case-4-2.svg. The first click on a heading sorts upwards, the next downwards;
// appendChild moves the existing rows, so choice and filter survive. Digits typed into the filter
// do not switch the state. The text must not contain a closing parenthesis directly followed by a
// double quote, which would end the literal.
constexpr char Script[] = R"(
(function () {
  var rows = Array.prototype.slice.call(document.querySelectorAll("tr.case"));
  var body = document.querySelector("#cases tbody");
  var filter = document.getElementById("filter");
  var outcome = document.getElementById("outcome");
  var shown = document.getElementById("shown");
  var picture = document.getElementById("picture");
  var title = document.getElementById("case-title");
  var marks = document.getElementById("case-marks");
  var missing = document.getElementById("no-picture");
  var buttons = Array.prototype.slice.call(document.querySelectorAll(".states button"));
  var current = null, state = 1;

  function apply() {
    var words = filter.value.toLowerCase(), wanted = outcome.value, count = 0;
    rows.forEach(function (row) {
      var show = row.textContent.toLowerCase().indexOf(words) >= 0 &&
                 (wanted === "" || row.dataset.verdict === wanted);
      row.hidden = !show;
      if (show) ++count;
    });
    shown.textContent = count + " of " + rows.length + " cases shown";
  }

  function show() {
    buttons.forEach(function (b) { b.classList.toggle("chosen", Number(b.dataset.state) === state); });
    if (!current) return;
    var has = current.dataset.pictures === "yes";
    picture.hidden = !has;
    missing.hidden = has;
    if (has) picture.src = "pictures/case-" + current.dataset.index + "-" + state + ".svg";
    picture.dataset.state = String(state);
  }

  function choose(row) {
    if (current) current.classList.remove("current");
    current = row;
    row.classList.add("current");
    title.textContent = row.dataset.name;
    marks.textContent = row.dataset.marked ? "changed measures, marked in red: " + row.dataset.marked : "no measure changed";
    show();
  }

  function sortBy(column, header) {
    var down = header.classList.contains("sorted-up");
    document.querySelectorAll("#cases th").forEach(function (th) { th.classList.remove("sorted-up", "sorted-down"); });
    header.classList.add(down ? "sorted-down" : "sorted-up");
    var numeric = header.dataset.type === "number";
    rows.sort(function (a, b) {
      var x = a.cells[column].dataset.key || a.cells[column].textContent;
      var y = b.cells[column].dataset.key || b.cells[column].textContent;
      var order = numeric ? Number(x) - Number(y) : x.localeCompare(y);
      return down ? -order : order;
    });
    rows.forEach(function (row) { body.appendChild(row); });
  }

  document.querySelectorAll("#cases th").forEach(function (th, column) {
    th.addEventListener("click", function () { sortBy(column, th); });
  });
  rows.forEach(function (row) { row.addEventListener("click", function () { choose(row); }); });
  buttons.forEach(function (b) {
    b.addEventListener("click", function () { state = Number(b.dataset.state); show(); });
  });
  document.addEventListener("keydown", function (event) {
    if (event.target === filter) return;
    if (event.key === "1" || event.key === "2" || event.key === "3") { state = Number(event.key); show(); }
  });
  filter.addEventListener("input", apply);
  outcome.addEventListener("change", apply);
  apply();
  var first = rows.filter(function (r) { return r.dataset.verdict === "fail"; })[0] || rows[0];
  if (first) choose(first);
})();
)";

// Values from outside pass through here both between tags and inside double-quoted attributes, so
// the escaping has to cover quotes as well as angle brackets.
std::string Text(const std::string& text) { return XmlText(text); }

// The index is the case's place in the vector, not its place on the screen. It stays in data-index
// when the table is sorted, and the script finds the pictures by it. The reader sees it counted
// from one: index 4 is shown as 5 but its pictures are named case-4.
void Row(std::ostringstream& out, std::size_t index, const CorpusCase& c) {
    std::string marked;
    // Measures 3 and 5 become "3, 5". With no changed measure the text stays empty, which the
    // script shows as "no measure changed".
    for (const int measure : c.changedMeasures)
        marked += (marked.empty() ? "" : ", ") + std::to_string(measure);
    // One word serves as data attribute, style class and visible text. The script and the verdict
    // selector compare it with "pass" and "fail", so those spellings have to agree with
    // OutcomeName.
    const char* verdict = OutcomeName(c.verdict.outcome);
    // The cells must keep the order of the headings in WritePage, because sortBy uses a heading's
    // position as the cell's position. The number and time columns carry a data-key: "1.25 s" is
    // no number to the script, while the key "1.250" is, and its third decimal separates times
    // that look equal when shown.
    out << "<tr class=\"case\" data-index=\"" << index << "\" data-verdict=\"" << verdict
        << "\" data-pictures=\"" << (c.pictures ? "yes" : "no") << "\" data-name=\"" << Text(c.Name())
        << "\" data-marked=\"" << marked << "\">"
        << "<td data-key=\"" << index << "\">" << index + 1 << "</td>"
        << "<td>" << Text(c.score) << "</td>"
        << "<td>" << Text(c.selection) << "</td>"
        << "<td>" << Text(c.itemName) << "</td>"
        << "<td class=\"verdict " << verdict << "\">" << verdict << " <span class=\"reason\">"
        << Text(c.verdict.reason) << "</span></td>"
        << "<td>" << Text(c.changes) << "</td>"
        << "<td data-key=\"" << Decimal(c.seconds, 3) << "\">" << Decimal(c.seconds, 2) << " s</td></tr>\n";
}

}  // namespace

Result WritePage(const std::string& folder, const ValidateSettings& settings,
                 const std::vector<CorpusCase>& cases, double seconds) {
    // Passed and failed are counted apart. A case with another outcome is in neither count, so the
    // two may add up to less than the number of cases.
    std::size_t passed = 0, failed = 0;
    for (const CorpusCase& c : cases) {
        passed += c.verdict.outcome == Outcome::Pass;
        failed += c.verdict.outcome == Outcome::Fail;
    }
    std::ostringstream out;
    // The empty data icon keeps the browser from asking for a favicon, so that the page loads
    // nothing from a network. The plug-in and folder names come from the settings and are escaped;
    // the style is put in raw.
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        << "<link rel=\"icon\" href=\"data:,\">\n"
        << "<title>fxhost validate: " << Text(settings.plugin) << "</title>\n"
        << "<style>" << Style << "</style>\n</head>\n<body>\n"
        << "<header><h1>" << Text(settings.plugin) << " on the scores under " << Text(settings.scores)
        << "</h1>\n<div class=\"summary\"><span id=\"count-cases\">" << Plural(cases.size(), "case", "cases")
        << "</span><span id=\"count-passed\">" << passed << " passed</span><span id=\"count-failed\" class=\""
        << (failed ? "failed-count" : "") << "\">" << failed << " failed</span><span id=\"total-time\">"
        << Decimal(seconds, 1) << " s</span><span>seed " << settings.seed << "</span></div></header>\n"
        << "<main>\n<section id=\"list\">\n<div class=\"tools\"><input id=\"filter\" type=\"search\" "
        << "placeholder=\"Filter: score, selection, reason, change\"> <select id=\"outcome\">"
        << "<option value=\"\">every verdict</option><option value=\"pass\">passed</option>"
        << "<option value=\"fail\">failed</option></select> <span id=\"shown\"></span></div>\n"
        << "<table id=\"cases\"><thead><tr><th data-type=\"number\">#</th><th>score</th><th>selection</th>"
        << "<th>item</th><th>verdict</th><th>what changed</th><th data-type=\"number\">time</th></tr></thead>"
        << "\n<tbody>\n";
    // The rows start in the order of the cases, and the index handed on ties each row to its
    // pictures.
    for (std::size_t index = 0; index < cases.size(); ++index) Row(out, index, cases[index]);
    // The data-state values 1 to 3 are the same numbers as the keys the script listens for and the
    // endings of the picture names. The image has no source until a row is chosen. The script
    // comes last in the body because it looks up its elements as soon as it runs.
    out << "</tbody></table>\n</section>\n"
        << "<section id=\"viewer\"><h2 id=\"case-title\"></h2>\n<div class=\"states\">"
        << "<button data-state=\"1\">1 As loaded</button>"
        << "<button data-state=\"2\">2 After the host's note spacing</button>"
        << "<button data-state=\"3\">3 After the plug-in</button></div>\n"
        << "<p class=\"note\" id=\"case-marks\"></p>\n"
        << "<p class=\"note\" id=\"no-picture\" hidden>No picture: the case did not finish.</p>\n"
        << "<img id=\"picture\" alt=\"the selected systems in the chosen state\">\n</section>\n</main>\n"
        << "<script>" << Script << "</script>\n</body>\n</html>\n";
    // The page must lie directly in the report folder, since the script asks for "pictures/..."
    // relative to it.
    return WriteWholeFile((std::filesystem::path(folder) / "index.html").string(), out.str());
}

}  // namespace fxhost::validation
