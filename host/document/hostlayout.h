// The host's page layout: measures laid into staff systems by their widths, systems into
// pages, and the page records that result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "document/hostdocument.h"

namespace fxhost {

// A system holds measures while their widths together fit this width (EVPU); a wider measure
// gets a system of its own.
constexpr int SystemWidth = 1600;
constexpr int SystemsPerPage = 4;

// The first measure of each system, in order.
std::vector<int> SystemStarts(const Document& document);

// Lays out the document and writes the page records from `fromPage` on (1 for a page number
// below 1): each page gets its first system and measure, missing pages are created and pages
// past the last one are removed. Pages before `fromPage` stay as they are. Systems count from 1.
void LayOutPages(Document& document, int fromPage);

}  // namespace fxhost
