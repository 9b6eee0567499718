// What items, invoke and space print: lines of text, or with --json the same as one JSON object
// on one line, for scripts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/pluginmodule.h"
#include "services/host.h"

namespace fxhost::cli {

// Each measure's width before a command and after it.
struct WidthChange {
    std::int16_t before;
    std::int16_t after;
};

std::vector<std::int16_t> WidthsOf(const Document& document);
std::vector<WidthChange> Changes(const std::vector<std::int16_t>& before, const Document& after);

// item 0 / name: ... / description: ... / menu: ...
// {"items": [{"item": 0, "name": "...", "description": "...", "menu": "..."}]}
std::string ItemsReport(const std::vector<MenuItem>& items, bool json);

// result: 1 / alert: CAPTION: TEXT / measure 1: width 200 -> 180
// {"result": 1, "alerts": [{"caption": "...", "text": "..."}], "measures": [{"measure": 1, "before": 200,
// "after": 180}]}
std::string InvokeReport(std::uint32_t result, const std::vector<Alert>& alerts,
                         const std::vector<WidthChange>& widths, bool json);

// measure 1: width 200 -> 180
// {"measures": [{"measure": 1, "before": 200, "after": 180}]}
std::string SpaceReport(const std::vector<WidthChange>& widths, bool json);

}  // namespace fxhost::cli
