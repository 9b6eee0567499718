// Finding the host and its services: the host module, the lookup of each service by name and
// forgetting the lookups, and the counters the wrappers' pre-steps keep.
#include "pdk/finalepdk.h"

std::int32_t LoadedTGFCounter = 0;
std::int32_t FinaleEditDepth = 0;
std::int32_t MassEditDepth = 0;

namespace {

HMODULE hFinale = nullptr;
bool finaleLookedUp = false;

}  // namespace

HMODULE GetFinaleHandle() {
    if (!finaleLookedUp) {
        // Only looked up, never loaded: the plug-in lives inside the host it binds to.
        hFinale = fxplatform::GetModuleHandleA("FINALE.EXE");
        if (!hFinale) hFinale = fxplatform::GetModuleHandleA("FINDEMO.EXE");
        finaleLookedUp = true;
    }
    return hFinale;
}

namespace fxbinding {

const char OneSpaceString[] = " ";

FARPROC LookUp(ServiceSlot& slot) {
    slot.proc = fxplatform::GetProcAddress(GetFinaleHandle(), slot.name);
    slot.lookedUp = true;
    return slot.proc;
}

void ForgetHostLookups() {
    static ServiceSlot* const allSlots[] = {
#define FX_SERVICE(name, ...) &name##_slot,
#define FX_CUSTOM(name, ...) &name##_slot,
#include "fxservices.def"
#undef FX_CUSTOM
#undef FX_SERVICE
    };
    for (ServiceSlot* slot : allSlots) *slot = ServiceSlot{slot->name, nullptr, false};
    hFinale = nullptr;
    finaleLookedUp = false;
}

}  // namespace fxbinding
