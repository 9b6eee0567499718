// A plug-in that writes outside its selection: it widens the measure after the selected ones
// (or, when the selection ends with the document, stores a measure record after the last).
#include "tests/brokenplugins/brokenplugin.h"

const BrokenPlugin brokenPlugin{"Write Outside the Selection"};

FX_EXPORT std::uint32_t FXCALL FinaleExtensionInvoke(HWND, std::uint32_t, EREGION* selection, std::uint32_t) {
    const int last = selection ? selection->endMeasure : 0;
    WidenMeasure(static_cast<std::uint16_t>(last < 0x7FFF ? last + 1 : 1));
    return 1;
}
