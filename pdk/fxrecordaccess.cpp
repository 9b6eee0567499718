// Record services: version fitting to the caller's layout and the specially loaded records.
#include "pdk/fxrecordaccess.h"

#include <algorithm>
#include <cstring>

#include "pdk/finalepdk.h"
#include "pdk/fxpreferences.h"

namespace {

// One row of the version-fitting table: for records of a tag (or its twin) with a given size,
// a version that passes the test is replaced. The first row matching tag and size decides.
struct VersionFit {
    enum Test { Always, AtMost, Above };
    std::uint32_t tag;
    std::uint32_t twinTag;
    std::int32_t size;
    Test test;
    std::uint32_t limit;
    std::uint32_t fitted;
    const char* warning;  // shown to the plug-in developer before fitting, or null
};

constexpr std::uint32_t SOSS = FXTag('S', 'O', 'S', 'S');
constexpr std::uint32_t SOSS_TWIN = 0x4F025353;
constexpr std::uint32_t SDGF = FXTag('S', 'D', 'G', 'F');
constexpr std::uint32_t OTDO = FXTag('o', 't', 'D', 'O');

constexpr VersionFit versionFits[] = {
    {measure_record::Tag, measure_record::Tag, 26, VersionFit::AtMost, 0x09FFFFFF, 0x0A000000, nullptr},
    {measure_record::Tag, measure_record::Tag, 24, VersionFit::Always, 0, 0x09000000, nullptr},
    {SOSS, SOSS_TWIN, 28, VersionFit::AtMost, 0x09FFFFFF, 0x0A000000, nullptr},
    {SOSS, SOSS_TWIN, 24, VersionFit::AtMost, 0x05FFFFFF, 0x06000000, nullptr},
    {SOSS, SOSS_TWIN, 22, VersionFit::Always, 0, 0x05000000, nullptr},
    {staff_record::Tag, staff_record::Tag, 66, VersionFit::Always, 0, 0x05000000, nullptr},
    {staff_record::Tag, staff_record::Tag, 102, VersionFit::Always, 0, 0x08000000, nullptr},
    {SDGF, SDGF, 12, VersionFit::Above, 0x08000000, 0x08000000, nullptr},
    {SDGF, SDGF, 10, VersionFit::AtMost, 0x08FFFFFF, 0x09000000,
     "Warning to plug-in developer: EDTGfhold2004 used with wrong version parameter"},
    {text_block::Tag, text_block::Tag, 48, VersionFit::Above, 0x08000000, 0x08000000, nullptr},
    {text_block::Tag, text_block::Tag, 26, VersionFit::AtMost, 0x08FFFFFF, 0x09000000,
     "Warning to plug-in developer: EDTTextBlock2004 used with wrong version parameter"},
    {OTDO, OTDO, 12, VersionFit::Above, 0x08000000, 0x08000000, nullptr},
    {OTDO, OTDO, 34, VersionFit::AtMost, 0x08FFFFFF, 0x09000000,
     "Warning to plug-in developer: EDTShapeExpression2004 used with wrong version parameter"},
};

// Records whose load first clears the caller's buffer and counts any byte the host wrote as
// loaded, even when the host reports failure.
struct ClearedLoad {
    std::uint32_t tag;
    std::int32_t bytes;
};
constexpr ClearedLoad clearedLoads[] = {{articulation_definition::Tag, articulation_definition::Size},
                                        {0x4F096649, 108}};

constexpr std::uint32_t SOSD = FXTag('S', 'O', 'S', 'D');
constexpr std::uint32_t OTSD = FXTag('o', 't', 'S', 'D');
// An 'SOSD' record that the host lacks exists as zeros of this size when its 'otSD' exists.
constexpr std::int32_t SOSD_SIZE = 66;

using LoadBinding = fxbinding::FX_LoadEData_wrapper;
using SaveBinding = fxbinding::FX_SaveEData_wrapper;

std::int32_t HostLoad(FARPROC host, std::uint32_t tag, void* key, void* buffer, std::int32_t* size,
                      std::uint32_t version) {
    const fxword words[] = {tag, reinterpret_cast<fxword>(key), reinterpret_cast<fxword>(buffer),
                            reinterpret_cast<fxword>(size), version};
    return LoadBinding::CallProc(host, words);
}

std::int32_t HostSave(FARPROC host, std::uint32_t tag, void* key, void* buffer, std::int32_t size,
                      std::uint32_t version) {
    const fxword words[] = {tag, reinterpret_cast<fxword>(key), reinterpret_cast<fxword>(buffer),
                            static_cast<fxword>(size), version};
    return SaveBinding::CallProc(host, words);
}

// The host's 'ot' records as the preference mapping reads and writes them: at the framework's
// version, fitted like any record's, straight to the host.
std::int32_t LoadSourceRecord(std::uint32_t tag, void* key, void* buffer, std::int32_t* size) {
    std::uint32_t fitted = FrameworkVersion;
    HandleEnigmaVersion(tag, size ? *size : 0, fitted);
    return HostLoad(fxbinding::Resolve(fxbinding::FX_LoadEData_slot), tag, key, buffer, size, fitted);
}

std::int32_t SaveSourceRecord(std::uint32_t tag, void* key, void* buffer, std::int32_t size) {
    std::uint32_t fitted = FrameworkVersion;
    HandleEnigmaVersion(tag, size, fitted);
    return HostSave(fxbinding::Resolve(fxbinding::FX_SaveEData_slot), tag, key, buffer, size, fitted);
}

constexpr PreferenceSources preferenceSources = {&LoadSourceRecord, &SaveSourceRecord};

// The bytes of a buffer the binding may write: the wanted count, but never more than the
// caller's capacity.
std::int32_t WithinCapacity(std::int32_t wanted, const std::int32_t* size) {
    return size ? std::clamp(*size, std::int32_t{0}, wanted) : 0;
}

// The row of the version-fitting table that decides a tag and size, or null. A record object
// asks with the same tag and size at every load and save, so the last answer is kept and the
// table is searched only when either changes.
const VersionFit* FitFor(std::uint32_t tag, std::int32_t size) {
    static std::uint32_t lastTag = 0;
    static std::int32_t lastSize = 0;  // never asked for: a size of 0 fits nothing
    static const VersionFit* lastFit = nullptr;
    if (tag == lastTag && size == lastSize) return lastFit;
    lastTag = tag;
    lastSize = size;
    lastFit = nullptr;
    for (const VersionFit& fit : versionFits) {
        if ((tag == fit.tag || tag == fit.twinTag) && size == fit.size) {
            lastFit = &fit;
            break;
        }
    }
    return lastFit;
}

// Records whose load does more than ask the host: the cleared loads, the older staff detail
// and the preference records.
bool IsSpecialLoad(std::uint32_t tag) {
    for (const ClearedLoad& special : clearedLoads)
        if (tag == special.tag) return true;
    return tag == SOSD || IsPreferenceTag(tag);
}

std::int32_t LoadSpecialRecord(FARPROC host, std::uint32_t tag, void* key, void* buffer, std::int32_t* size,
                               std::uint32_t fitted) {
    for (const ClearedLoad& special : clearedLoads) {
        if (tag != special.tag || !buffer) continue;
        // Cleared only as far as the caller's capacity reaches.
        const std::int32_t cleared = WithinCapacity(special.bytes, size);
        auto* bytes = static_cast<unsigned char*>(buffer);
        std::memset(bytes, 0, static_cast<std::size_t>(cleared));
        if (!HostLoad(host, tag, key, buffer, size, fitted))
            return std::any_of(bytes, bytes + cleared, [](unsigned char b) { return b != 0; }) ? 1 : 0;
    }

    if (tag == SOSD && !HostLoad(host, tag, key, buffer, size, fitted)) {
        // The older record is named by the caller's key; without one there is nothing to find.
        if (!key) return 0;
        unsigned char otsdKey[8];
        std::memcpy(otsdKey, key, sizeof otsdKey);
        otsdKey[2] = otsdKey[3] = 0;
        unsigned char work[12];
        std::int32_t workSize = sizeof work;
        if (!FX_LoadEData(OTSD, otsdKey, work, &workSize, FrameworkVersion)) return 0;
        if (buffer)
            std::memset(buffer, 0, static_cast<std::size_t>(WithinCapacity(SOSD_SIZE, size)));
        else if (size)
            *size = SOSD_SIZE;
        return 1;
    }

    // Preference records are assembled from the host's 'ot' records.
    if (const auto mapped = LoadPreferenceRecord(tag, key, buffer, size, preferenceSources)) return *mapped;
    return HostLoad(host, tag, key, buffer, size, fitted);
}

}  // namespace

void HandleEnigmaVersion(const std::uint32_t& tag, std::int32_t size, std::uint32_t& version) {
    if (size == 0) return;
    const VersionFit* fit = FitFor(tag, size);
    if (!fit) return;
    const bool applies = fit->test == VersionFit::Always ||
                         (fit->test == VersionFit::AtMost && version <= fit->limit) ||
                         (fit->test == VersionFit::Above && version > fit->limit);
    if (!applies) return;
    if (fit->warning) FX_AlertMessage(0, 0, 0, fit->warning, FrameworkVersion);
    version = fit->fitted;
}

// The service is looked up once per call, and a record that is none of the special ones goes
// to the host with nothing but its version fitted.
std::int32_t FX_LoadEData(std::uint32_t tag, void* key, void* buffer, std::int32_t* size,
                          std::uint32_t version) {
    const FARPROC host = fxbinding::Resolve(fxbinding::FX_LoadEData_slot);
    std::uint32_t fitted = version;
    HandleEnigmaVersion(tag, size ? *size : 0, fitted);
    if (IsSpecialLoad(tag)) return LoadSpecialRecord(host, tag, key, buffer, size, fitted);
    return HostLoad(host, tag, key, buffer, size, fitted);
}

std::int32_t FX_SaveEData(std::uint32_t tag, void* key, void* buffer, std::int32_t size,
                          std::uint32_t version) {
    const FARPROC host = fxbinding::Resolve(fxbinding::FX_SaveEData_slot);
    std::uint32_t fitted = version;
    HandleEnigmaVersion(tag, size, fitted);
    // Callers above version 0x07FFFFFF have their preference records mapped onto the host's
    // 'ot' records; older callers always speak to the host directly.
    if (version > 0x07FFFFFF && IsPreferenceTag(tag)) {
        if (const auto mapped = SavePreferenceRecord(tag, key, buffer, size, preferenceSources))
            return *mapped;
    }
    return HostSave(host, tag, key, buffer, size, fitted);
}
