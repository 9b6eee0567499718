// The host binding: one wrapper per host service, found by name in the host executable on
// first use, plus the globals the binding keeps.
#pragma once

#include <cstdint>

#include "pdk/fxbinding.h"

// The running host's version code, as told by the version handshake.
extern std::uint32_t RunningFinaleVersion;
// While true, the cleaning step gives every rest one placeholder note record.
extern bool CanAddNoteRecordToRests;

void SetFinaleFrameworkVersion(fxulong hostVersion);

#define REQUIRED fxbinding::Missing::Required, 0
#define FALLBACK(value) fxbinding::Missing::Value, value
#define FALLBACK_ONE_SPACE fxbinding::Missing::OneSpaceString, 0

#define FX_BINDING(name, result, missing, prestep, ...)                                 \
    namespace fxbinding {                                                               \
    inline ServiceSlot name##_slot{#name, nullptr, false};                              \
    using name##_wrapper = Wrapper<name##_slot, result, missing, prestep, __VA_ARGS__>; \
    }
// Each wrapper is a reference to its binding's call, local to the including file, so that a
// program holding both the plug-in side and a host never sees two FX_ symbols of one name.
#define FX_SERVICE(name, result, missing, prestep, ...)     \
    FX_BINDING(name, result, missing, prestep, __VA_ARGS__) \
    static constexpr auto& name = fxbinding::name##_wrapper::Call;
#define FX_CUSTOM(name, result, missing, ...) FX_BINDING(name, result, missing, NoPreStep, __VA_ARGS__)
#include "fxservices.def"
#undef FX_CUSTOM
#undef FX_SERVICE
#undef FX_BINDING

// Record services: the version is fitted to the caller's layout and a few records are special.
std::int32_t FX_LoadEData(std::uint32_t tag, void* key, void* buffer, std::int32_t* size,
                          std::uint32_t version);
std::int32_t FX_SaveEData(std::uint32_t tag, void* key, void* buffer, std::int32_t size,
                          std::uint32_t version);

// Edit brackets: an end or cancel without an open bracket never reaches the host.
std::int32_t FX_EndFinaleEdit(std::uint32_t version);
fxword FX_CancelFinaleEdit(std::uint32_t version);

// Hosts before 0x0B020000 cannot show or hide dialog items; the binding does it through the
// window system instead.
fxword FX_ShowHideDlgItem(fxbinding::Arg dialog, fxbinding::Arg item, fxbinding::Arg show,
                          std::uint32_t version);
