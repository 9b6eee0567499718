// Record services: version fitting to the caller's layout and the specially loaded records.
#include <algorithm>
#include <cstring>
#include <iterator>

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

constexpr std::uint32_t SOMS = FXTag('S', 'O', 'M', 'S');
constexpr std::uint32_t SOSS = FXTag('S', 'O', 'S', 'S');
constexpr std::uint32_t SOSS_TWIN = 0x4F025353;
constexpr std::uint32_t SOIS = FXTag('S', 'O', 'I', 'S');
constexpr std::uint32_t SDGF = FXTag('S', 'D', 'G', 'F');
constexpr std::uint32_t SOTX = FXTag('S', 'O', 'T', 'X');
constexpr std::uint32_t OTDO = FXTag('o', 't', 'D', 'O');

constexpr VersionFit versionFits[] = {
    {SOMS, SOMS, 26, VersionFit::AtMost, 0x09FFFFFF, 0x0A000000, nullptr},
    {SOMS, SOMS, 24, VersionFit::Always, 0, 0x09000000, nullptr},
    {SOSS, SOSS_TWIN, 28, VersionFit::AtMost, 0x09FFFFFF, 0x0A000000, nullptr},
    {SOSS, SOSS_TWIN, 24, VersionFit::AtMost, 0x05FFFFFF, 0x06000000, nullptr},
    {SOSS, SOSS_TWIN, 22, VersionFit::Always, 0, 0x05000000, nullptr},
    {SOIS, SOIS, 66, VersionFit::Always, 0, 0x05000000, nullptr},
    {SOIS, SOIS, 102, VersionFit::Always, 0, 0x08000000, nullptr},
    {SDGF, SDGF, 12, VersionFit::Above, 0x08000000, 0x08000000, nullptr},
    {SDGF, SDGF, 10, VersionFit::AtMost, 0x08FFFFFF, 0x09000000,
     "Warning to plug-in developer: EDTGfhold2004 used with wrong version parameter"},
    {SOTX, SOTX, 48, VersionFit::Above, 0x08000000, 0x08000000, nullptr},
    {SOTX, SOTX, 26, VersionFit::AtMost, 0x08FFFFFF, 0x09000000,
     "Warning to plug-in developer: EDTTextBlock2004 used with wrong version parameter"},
    {OTDO, OTDO, 12, VersionFit::Above, 0x08000000, 0x08000000, nullptr},
    {OTDO, OTDO, 34, VersionFit::AtMost, 0x08FFFFFF, 0x09000000,
     "Warning to plug-in developer: EDTShapeExpression2004 used with wrong version parameter"},
};

constexpr std::uint32_t SOSD = FXTag('S', 'O', 'S', 'D');
constexpr std::uint32_t OTSD = FXTag('o', 't', 'S', 'D');
// An 'SOSD' record that the host lacks exists as zeros of this size when its 'otSD' exists.
constexpr std::int32_t SOSD_SIZE = 66;

// Records whose load first clears the caller's buffer and counts any byte the host wrote as
// loaded, even when the host reports failure.
struct ClearedLoad {
    std::uint32_t tag;
    std::int32_t bytes;
};
constexpr ClearedLoad clearedLoads[] = {{0x4F044958, 48}, {0x4F096649, 108}};

// What the record services do with the records of one tag: the rows of the fitting table that
// name it (they stand together), and how a load of it is made. Found once per tag and kept, so
// that a pass over many records of one tag scans no table per call.
struct RecordTreatment {
    enum Load : std::uint8_t { Plain, Cleared, OlderSOSD, Preference };
    std::uint32_t tag;
    std::uint8_t firstFit;
    std::uint8_t fitCount;
    Load load;
    std::int32_t clearedBytes;
};

constexpr bool Names(const VersionFit& fit, std::uint32_t tag) {
    return tag == fit.tag || tag == fit.twinTag;
}

constexpr bool FitsOfEachTagStandTogether() {
    constexpr std::size_t rows = std::size(versionFits);
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t j = i + 1; j < rows; ++j)
            if (Names(versionFits[j], versionFits[i].tag) && !Names(versionFits[j - 1], versionFits[i].tag))
                return false;
    return true;
}
static_assert(FitsOfEachTagStandTogether(), "a tag's fitting rows must stand together to be found as a run");

[[gnu::noinline]] RecordTreatment TreatmentFound(std::uint32_t tag) {
    RecordTreatment treatment{tag, 0, 0, RecordTreatment::Plain, 0};
    for (std::size_t row = 0; row < std::size(versionFits); ++row) {
        if (!Names(versionFits[row], tag)) continue;
        if (treatment.fitCount == 0) treatment.firstFit = std::uint8_t(row);
        ++treatment.fitCount;
    }
    for (const ClearedLoad& special : clearedLoads)
        if (tag == special.tag) {
            treatment.load = RecordTreatment::Cleared;
            treatment.clearedBytes = special.bytes;
        }
    if (tag == SOSD) treatment.load = RecordTreatment::OlderSOSD;
    if (IsPreferenceTag(tag)) treatment.load = RecordTreatment::Preference;
    return treatment;
}

// The treatment of the tag, from a small table of the tags used last: a document pass uses one
// or two tags at a time.
inline const RecordTreatment& TreatmentOf(std::uint32_t tag) {
    constexpr std::size_t Slots = 16;
    // Tag 0 is no record of the host's, so a slot of tag 0 is empty until it is first filled.
    static RecordTreatment known[Slots] = {};
    RecordTreatment& slot = known[(tag ^ (tag >> 8) ^ (tag >> 16)) % Slots];
    if (slot.tag != tag || tag == 0) slot = TreatmentFound(tag);
    return slot;
}

void Warn(const char* warning) { FX_AlertMessage(0, 0, 0, warning, FrameworkVersion); }

inline void FitFound(const RecordTreatment& treatment, std::int32_t size, std::uint32_t& version) {
    if (size == 0) return;
    const VersionFit* const end = versionFits + treatment.firstFit + treatment.fitCount;
    for (const VersionFit* fit = versionFits + treatment.firstFit; fit != end; ++fit) {
        if (size != fit->size) continue;
        const bool applies = fit->test == VersionFit::Always ||
                             (fit->test == VersionFit::AtMost && version <= fit->limit) ||
                             (fit->test == VersionFit::Above && version > fit->limit);
        if (!applies) return;
        if (fit->warning) Warn(fit->warning);
        version = fit->fitted;
        return;
    }
}

std::int32_t HostLoad(std::uint32_t tag, void* key, void* buffer, std::int32_t* size, std::uint32_t version) {
    const fxword words[] = {tag, reinterpret_cast<fxword>(key), reinterpret_cast<fxword>(buffer),
                            reinterpret_cast<fxword>(size), version};
    return fxbinding::FX_LoadEData_wrapper::CallHost(words);
}

// The bytes of a buffer the binding may write: the wanted count, but never more than the
// caller's capacity.
std::int32_t WithinCapacity(std::int32_t wanted, const std::int32_t* size) {
    return size ? std::clamp(*size, std::int32_t{0}, wanted) : 0;
}

}  // namespace

void HandleEnigmaVersion(const std::uint32_t& tag, std::int32_t size, std::uint32_t& version) {
    if (size == 0) return;
    FitFound(TreatmentOf(tag), size, version);
}

namespace {

// The loads of the records that are not plain, apart from the plain loads' short path.
[[gnu::noinline]] std::int32_t SpecialLoad(const RecordTreatment& treatment, std::uint32_t tag, void* key,
                                           void* buffer, std::int32_t* size, std::uint32_t fitted) {
    if (treatment.load == RecordTreatment::Cleared && buffer) {
        // Cleared only as far as the caller's capacity reaches.
        const std::int32_t cleared = WithinCapacity(treatment.clearedBytes, size);
        auto* bytes = static_cast<unsigned char*>(buffer);
        std::memset(bytes, 0, static_cast<std::size_t>(cleared));
        if (!HostLoad(tag, key, buffer, size, fitted))
            return std::any_of(bytes, bytes + cleared, [](unsigned char b) { return b != 0; }) ? 1 : 0;
    }

    if (treatment.load == RecordTreatment::OlderSOSD && !HostLoad(tag, key, buffer, size, fitted)) {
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
    if (treatment.load == RecordTreatment::Preference) {
        bool preference = false;
        const std::int32_t mapped = LoadPreferenceRecord(tag, key, buffer, size, preference);
        if (preference) return mapped;
    }
    return HostLoad(tag, key, buffer, size, fitted);
}

}  // namespace

std::int32_t FX_LoadEData(std::uint32_t tag, void* key, void* buffer, std::int32_t* size,
                          std::uint32_t version) {
    fxbinding::FX_LoadEData_wrapper::HostHasService();
    const RecordTreatment& treatment = TreatmentOf(tag);
    std::uint32_t fitted = version;
    FitFound(treatment, size ? *size : 0, fitted);
    if (treatment.load != RecordTreatment::Plain)
        return SpecialLoad(treatment, tag, key, buffer, size, fitted);
    return HostLoad(tag, key, buffer, size, fitted);
}

std::int32_t FX_SaveEData(std::uint32_t tag, void* key, void* buffer, std::int32_t size,
                          std::uint32_t version) {
    fxbinding::FX_SaveEData_wrapper::HostHasService();
    const RecordTreatment& treatment = TreatmentOf(tag);
    std::uint32_t fitted = version;
    FitFound(treatment, size, fitted);
    // Callers above version 0x07FFFFFF have their preference records mapped onto the host's
    // 'ot' records; older callers always speak to the host directly.
    if (version > 0x07FFFFFF && treatment.load == RecordTreatment::Preference) {
        bool preference = false;
        const std::int32_t mapped = SavePreferenceRecord(tag, key, buffer, size, preference);
        if (preference) return mapped;
    }
    const fxword words[] = {tag, reinterpret_cast<fxword>(key), reinterpret_cast<fxword>(buffer),
                            static_cast<fxword>(size), fitted};
    return fxbinding::FX_SaveEData_wrapper::CallHost(words);
}
