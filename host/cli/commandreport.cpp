// The reports of items, invoke and space, as text and as JSON.
#include "cli/commandreport.h"

#include "output/textformat.h"

namespace fxhost::cli {
namespace {

// Builds the reports of a command as one string, either lines of text or a JSON object ending in a
// newline; printing is left to the caller. WidthsOf has to run before the command changes the
// document, because Changes pairs those saved widths with whatever the document holds when it is
// called. The pairs then go to WidthLines for text or WidthsJson for JSON, and both turn index 0
// into measure 1, so the two forms must keep the same numbering.
std::string WidthLines(const std::vector<WidthChange>& widths) {
    std::string text;
    for (std::size_t i = 0; i < widths.size(); ++i)
        text += "measure " + std::to_string(i + 1) + ": width " + std::to_string(widths[i].before) + " -> " +
                std::to_string(widths[i].after) + "\n";
    return text;
}

// "[A, B, ...]" of each element as `json` writes it.
template <class Element, class Json>
std::string JsonArray(const std::vector<Element>& elements, Json json) {
    // The separator goes in front of each element but the first, so an empty list gives "[]" and
    // no comma trails.
    std::string text = "[";
    for (std::size_t i = 0; i < elements.size(); ++i) text += (i ? ", " : "") + json(i, elements[i]);
    return text + "]";
}

std::string WidthsJson(const std::vector<WidthChange>& widths) {
    // Yields a bare member without braces: InvokeReport appends it to its other members, and
    // SpaceReport puts the braces around it.
    return "\"measures\": " + JsonArray(widths, [](std::size_t i, const WidthChange& width) {
               return "{\"measure\": " + std::to_string(i + 1) +
                      ", \"before\": " + std::to_string(width.before) +
                      ", \"after\": " + std::to_string(width.after) + "}";
           });
}

}  // namespace

std::vector<std::int16_t> WidthsOf(const Document& document) {
    std::vector<std::int16_t> widths;
    // Measures count from 1, so widths[0] belongs to measure 1; a document without measures gives
    // an empty list.
    for (int measure = 1; measure <= document.MeasureCount(); ++measure)
        widths.push_back(document.MeasureWidth(measure));
    return widths;
}

std::vector<WidthChange> Changes(const std::vector<std::int16_t>& before, const Document& after) {
    std::vector<WidthChange> changes;
    // The saved widths set the count, and a measure whose width stayed the same is listed too. A
    // saved 200 at index 0 and a present width of 180 in measure 1 become {200, 180}.
    for (std::size_t i = 0; i < before.size(); ++i)
        changes.push_back({before[i], after.MeasureWidth(int(i) + 1)});
    return changes;
}

std::string ItemsReport(const std::vector<MenuItem>& items, bool json) {
    if (json)
        return "{\"items\": " +
               JsonArray(items,
                         [](std::size_t i, const MenuItem& item) {
                             // The number counts from 0 and is the one --item takes, unlike
                             // measure numbers, which start at 1.
                             return "{\"item\": " + std::to_string(i) +
                                    ", \"name\": " + JsonString(item.displayName) +
                                    ", \"description\": " + JsonString(item.description) +
                                    ", \"menu\": " + JsonString(item.menuText) + "}";
                         }) +
               "}\n";
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += "item " + std::to_string(i) + "\n  name: " + items[i].displayName +
                "\n  description: " + items[i].description + "\n  menu: " + items[i].menuText + "\n";
    return text;
}

std::string InvokeReport(std::uint32_t result, const std::vector<Alert>& alerts,
                         const std::vector<WidthChange>& widths, bool json) {
    if (json)
        return "{\"result\": " + std::to_string(result) + ", \"alerts\": " +
               JsonArray(alerts,
                         [](std::size_t, const Alert& alert) {
                             return "{\"caption\": " + JsonString(alert.caption) +
                                    ", \"text\": " + JsonString(alert.text) + "}";
                         }) +
               ", " + WidthsJson(widths) + "}\n";
    std::string text = "result: " + std::to_string(result) + "\n";
    // Without alerts no line is added, and the widths follow the result directly.
    for (const Alert& alert : alerts)
        text += "alert: " + OneLineText(alert.caption) + ": " + OneLineText(alert.text) + "\n";
    return text + WidthLines(widths);
}

std::string SpaceReport(const std::vector<WidthChange>& widths, bool json) {
    return json ? "{" + WidthsJson(widths) + "}\n" : WidthLines(widths);
}

}  // namespace fxhost::cli
