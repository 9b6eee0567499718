// Record services: version fitting, the version warnings and the specially loaded records.
#include <cstring>

#include "tests/testhost.h"

namespace {

// Calls the record services with chosen tags, sizes and versions, then checks what the host
// received and what came back in the buffer, size and key. The first part runs a table through
// FX_SaveEData and HandleEnigmaVersion, which must agree on the version fitted to a tag and size.
// The rest covers how load, step and create take part in the fitting, and the records whose failed
// loads get special treatment. Tests with a document read its answers; others replace the host's
// load with FailingLoad, which is steered by the shared `writtenByte`.
constexpr std::uint32_t SOMS = FXTag('S', 'O', 'M', 'S');
constexpr std::uint32_t SOTX = FXTag('S', 'O', 'T', 'X');
constexpr std::uint32_t ARTICULATION_DEF = 0x4F044958;
constexpr std::uint32_t SOSD = FXTag('S', 'O', 'S', 'D');
constexpr std::uint32_t OTSD = FXTag('o', 't', 'S', 'D');

struct FitCase {
    const char* name;
    std::uint32_t tag;
    std::int32_t size;
    std::uint32_t version;
    // The version that must reach the host. It can be higher or lower than the caller's: 102 bytes
    // of 'SOIS' raise 0x01000000 to 0x08000000, and 66 bytes lower 0x0F000200 to 0x05000000.
    std::uint32_t fitted;
    // Null means that no alert at all may appear.
    const char* warning;
};

const char W1[] = "Warning to plug-in developer: EDTGfhold2004 used with wrong version parameter";
const char W2[] = "Warning to plug-in developer: EDTTextBlock2004 used with wrong version parameter";
const char W3[] = "Warning to plug-in developer: EDTShapeExpression2004 used with wrong version parameter";

// Rows sit on both sides of the version limits, such as 0x05FFFFFF and 0x06000000 for 24 bytes of
// 'SOSS'. Sizes without a rule keep the caller's version, as does size 0. Being raised does not by
// itself cause a warning: 'SOMS' with 26 bytes is raised silently.
const FitCase fitCases[] = {
    {"Measure26Old", SOMS, 26, 0x09000000, 0x0A000000, nullptr},
    {"Measure26AtLimit", SOMS, 26, 0x09FFFFFF, 0x0A000000, nullptr},
    {"Measure26Current", SOMS, 26, 0x0F000200, 0x0F000200, nullptr},
    {"Measure24AnyVersion", SOMS, 24, 0x0F000200, 0x09000000, nullptr},
    {"MeasureOtherSize", SOMS, 30, 0x01000000, 0x01000000, nullptr},
    {"StaffSpec28Old", FXTag('S', 'O', 'S', 'S'), 28, 0x05000000, 0x0A000000, nullptr},
    {"StaffSpecTwin28Old", 0x4F025353, 28, 0x05000000, 0x0A000000, nullptr},
    {"StaffSpec24Old", FXTag('S', 'O', 'S', 'S'), 24, 0x05FFFFFF, 0x06000000, nullptr},
    {"StaffSpec24New", FXTag('S', 'O', 'S', 'S'), 24, 0x06000000, 0x06000000, nullptr},
    {"StaffSpec22", 0x4F025353, 22, 0x0F000200, 0x05000000, nullptr},
    {"Staff66", FXTag('S', 'O', 'I', 'S'), 66, 0x0F000200, 0x05000000, nullptr},
    {"Staff102", FXTag('S', 'O', 'I', 'S'), 102, 0x01000000, 0x08000000, nullptr},
    {"Staff114Unlisted", FXTag('S', 'O', 'I', 'S'), 114, 0x0F000200, 0x0F000200, nullptr},
    {"Gfhold12New", FXTag('S', 'D', 'G', 'F'), 12, 0x0F000200, 0x08000000, nullptr},
    {"Gfhold12Old", FXTag('S', 'D', 'G', 'F'), 12, 0x07000000, 0x07000000, nullptr},
    {"Gfhold10Old", FXTag('S', 'D', 'G', 'F'), 10, 0x08FFFFFF, 0x09000000, W1},
    {"Gfhold10New", FXTag('S', 'D', 'G', 'F'), 10, 0x09000000, 0x09000000, nullptr},
    {"TextBlock48New", SOTX, 48, 0x0F000200, 0x08000000, nullptr},
    {"TextBlock26Old", SOTX, 26, 0x08000000, 0x09000000, W2},
    {"TextBlock26Current", SOTX, 26, 0x0F000200, 0x0F000200, nullptr},
    {"Shape12New", FXTag('o', 't', 'D', 'O'), 12, 0x08000001, 0x08000000, nullptr},
    {"Shape34Old", FXTag('o', 't', 'D', 'O'), 34, 0x01000000, 0x09000000, W3},
    {"SizeZeroNeverFits", SOMS, 0, 0x01000000, 0x01000000, nullptr},
};

class VersionFitting : public HostTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(VersionFitting, ReachesTheHostWithTheFittedVersion) {
    const FitCase& c = GetParam();
    UseDocument(1);
    // The extra byte keeps the vector from being empty in the size 0 row, so data() still points
    // at a real element.
    std::vector<std::uint8_t> record(std::size_t(c.size) + 1, 0);
    fxhost::RecordKey key = fxhost::RecordKey::Of(1);
    FX_SaveEData(c.tag, key.bytes.data(), record.data(), c.size, c.version);

    // The test is about what reaches the host, so the save's own result is not looked at. Exactly
    // one call also shows that fitting does not cause a second save.
    ASSERT_EQ(host.CallsOf("FX_SaveEData").size(), 1u);
    EXPECT_EQ(host.CallsOf("FX_SaveEData")[0].Version(), c.fitted);
    if (c.warning) {
        ASSERT_EQ(host.Alerts().size(), 1u);
        EXPECT_EQ(host.Alerts()[0].text, c.warning);
        EXPECT_TRUE(host.Alerts()[0].throughHost);
        // The warning goes first, as 0, 0, 0, the text and the framework's version.
        const fxhost::ServiceCall& alert = host.Calls()[0];
        EXPECT_EQ(alert.service, "FX_AlertMessage");
        EXPECT_EQ(alert.arguments[0], 0u);
        EXPECT_EQ(alert.arguments[1], 0u);
        EXPECT_EQ(alert.arguments[2], 0u);
        EXPECT_EQ(alert.Version(), FrameworkVersion);
    } else {
        EXPECT_TRUE(host.Alerts().empty());
    }

    std::uint32_t version = c.version;
    const std::uint32_t tag = c.tag;
    host.ClearCalls();
    // The direct call changes `version` in place and must end at the same value the host saw
    // through the service.
    HandleEnigmaVersion(tag, c.size, version);
    EXPECT_EQ(version, c.fitted);
}

INSTANTIATE_TEST_SUITE_P(Table, VersionFitting, ::testing::ValuesIn(fitCases), CaseName());

class RecordAccess : public HostTest {};

// A record object asks with the same tag and size again and again; one that follows with
// another size or tag gets the fitting of its own, and the first one's comes back after it.
TEST_F(RecordAccess, EachCallIsFittedByItsOwnTagAndSize) {
    struct Call {
        std::uint32_t tag;
        std::int32_t size;
        std::uint32_t fitted;
    };
    // The rows repeat a pair, change the size, go back, change the tag, and go back again. Reusing
    // the previous answer without comparing both parts would give 0x0A000000 for the third or
    // fifth row.
    const Call calls[] = {
        {SOMS, 26, 0x0A000000},
        {SOMS, 26, 0x0A000000},
        {SOMS, 24, 0x09000000},
        {SOMS, 26, 0x0A000000},
        {FXTag('S', 'O', 'I', 'S'), 26, 0x09000000},
        {SOMS, 26, 0x0A000000},
    };
    for (const Call& call : calls) {
        // Set anew for each row because the call overwrites it; otherwise one row's fitted version
        // would be the next row's input.
        std::uint32_t version = 0x09000000;
        HandleEnigmaVersion(call.tag, call.size, version);
        EXPECT_EQ(version, call.fitted) << std::hex << call.tag << " " << std::dec << call.size;
    }
}

// A load has no separate size argument, so the capacity behind the pointer picks the version: 26
// bytes of 'SOMS' raise 0x09000000 to 0x0A000000.
TEST_F(RecordAccess, LoadFitsWithTheCapacity) {
    UseDocument(3);
    std::uint8_t record[26];
    std::int32_t size = sizeof record;
    fxhost::RecordKey key = fxhost::RecordKey::Of(2);
    EXPECT_EQ(FX_LoadEData(SOMS, key.bytes.data(), record, &size, 0x09000000), 1);
    EXPECT_EQ(size, 26);
    EXPECT_EQ(host.CallsOf("FX_LoadEData")[0].Version(), 0x0A000000u);
    EXPECT_EQ(host.CallsOf("FX_LoadEData")[0].text, "FX_LoadEData 'SOMS' 2 0");
}

// With a null size there is nothing to fit by, so even this low version passes through. The step
// moves the caller's key in place, from item 1 to 2.
TEST_F(RecordAccess, StepWithoutSizeNeverChangesTheVersion) {
    UseDocument(3);
    fxhost::RecordKey key = fxhost::RecordKey::Of(1);
    EXPECT_EQ(FX_NextEData(SOMS, key.bytes.data(), nullptr, nullptr, 0x01000000), 1);
    EXPECT_EQ(key.Item(), 2);
    EXPECT_EQ(host.CallsOf("FX_NextEData")[0].Version(), 0x01000000u);
}

// The 24 bytes bring the framework's version down to 0x09000000, as they do for a save.
TEST_F(RecordAccess, CreateFitsWithItsSizeArgument) {
    UseDocument(3);
    std::uint8_t record[24] = {};
    fxhost::RecordKey key = fxhost::RecordKey::Of(0xFFFF);
    EXPECT_EQ(FX_CreateEData(SOMS, key.bytes.data(), record, 24, FrameworkVersion), 1);
    EXPECT_EQ(host.CallsOf("FX_CreateEData")[0].Version(), 0x09000000u);
    EXPECT_EQ(key.Item(), 4);  // the host wrote the new record's number into the key
}

// The caller's version decides whether the preference maps apply. With this old one, 'pfPF' under
// key 0 is saved as one record under its own tag and is not split into 'ot' records.
TEST_F(RecordAccess, OldCallersSaveEvenPreferenceTagsStraightToTheHost) {
    UseDocument(1);
    std::uint8_t record[48] = {};
    fxhost::RecordKey key = fxhost::RecordKey::Of(0);
    EXPECT_EQ(FX_SaveEData(FXTag('p', 'f', 'P', 'F'), key.bytes.data(), record, 48, 0x07FFFFFF), 1);
    ASSERT_EQ(host.CallsOf("FX_SaveEData").size(), 1u);
    EXPECT_EQ(host.CallsOf("FX_SaveEData")[0].text, "FX_SaveEData 'pfPF' 0 0");
}

// A host load that reports failure after writing (or not writing) the given byte.
std::uint8_t writtenByte = 0;
// It always returns 0, so a load that succeeds in spite of it must have judged by the contents of
// the buffer. `writtenByte` outlives a test, so each test sets it before loading.
fxword FXCALL FailingLoad(fxword, fxword, fxword buffer, fxword, fxword) {
    if (writtenByte) reinterpret_cast<std::uint8_t*>(buffer)[7] = writtenByte;
    return 0;
}

// After a failed host load the buffer decides: one nonzero byte counts as loaded, all zeros as
// missing. That works only because the buffer is cleared first; the old 0xEE bytes would otherwise
// pass for data.
TEST_F(RecordAccess, ArticulationDefinitionLoadedWhenTheHostWroteAnything) {
    host.Implement("FX_LoadEData", AsProc(&FailingLoad));
    std::uint8_t record[48];
    std::memset(record, 0xEE, sizeof record);
    std::int32_t size = sizeof record;
    fxhost::RecordKey key = fxhost::RecordKey::Of(1);

    writtenByte = 3;
    EXPECT_EQ(FX_LoadEData(ARTICULATION_DEF, key.bytes.data(), record, &size, FrameworkVersion), 1);
    EXPECT_EQ(record[0], 0);  // cleared before the host was asked
    EXPECT_EQ(record[7], 3);

    writtenByte = 0;
    std::memset(record, 0xEE, sizeof record);
    EXPECT_EQ(FX_LoadEData(ARTICULATION_DEF, key.bytes.data(), record, &size, FrameworkVersion), 0);
    EXPECT_EQ(std::count(record, record + 48, 0), 48);
}

// The buffer has room for 120 bytes but the caller admits to 20, and clearing has to stop there.
// Byte 20 is the first one it must not touch.
TEST_F(RecordAccess, SpecialClearingStaysWithinTheCallersCapacity) {
    host.Implement("FX_LoadEData", AsProc(&FailingLoad));
    writtenByte = 0;
    std::uint8_t record[120];
    std::memset(record, 0xEE, sizeof record);
    std::int32_t size = 20;
    fxhost::RecordKey key = fxhost::RecordKey::Of(1);
    EXPECT_EQ(FX_LoadEData(0x4F096649, key.bytes.data(), record, &size, FrameworkVersion), 0);
    EXPECT_EQ(std::count(record, record + 20, 0), 20);
    EXPECT_EQ(record[20], 0xEE);
}

TEST_F(RecordAccess, SuccessfulSpecialLoadAsksTheHostAgain) {
    fxhost::Document& document = UseDocument(1);
    document.Store(ARTICULATION_DEF, fxhost::RecordKey::Of(1), fxhost::RecordBytes(48, 9));
    std::uint8_t record[48];
    std::int32_t size = sizeof record;
    fxhost::RecordKey key = fxhost::RecordKey::Of(1);
    EXPECT_EQ(FX_LoadEData(ARTICULATION_DEF, key.bytes.data(), record, &size, FrameworkVersion), 1);
    // A successful load of this record costs two host calls, and the data is still in the buffer
    // after the second.
    EXPECT_EQ(host.CallsOf("FX_LoadEData").size(), 2u);
    EXPECT_EQ(record[47], 9);
}

// The older record is looked up under the same item but incidence 0, although the key says 3.
// Finding it is enough for success: its bytes are all 1, yet the caller gets 66 zeros.
TEST_F(RecordAccess, MissingStaffStyleFallsBackToItsOlderRecord) {
    fxhost::Document& document = UseDocument(1);
    document.Store(OTSD, fxhost::RecordKey::Of(5, 0), fxhost::RecordBytes(12, 1));
    std::uint8_t record[80];
    std::memset(record, 0xEE, sizeof record);
    std::int32_t size = sizeof record;
    fxhost::RecordKey key = fxhost::RecordKey::Of(5, 3);

    EXPECT_EQ(FX_LoadEData(SOSD, key.bytes.data(), record, &size, FrameworkVersion), 1);
    EXPECT_EQ(std::count(record, record + 66, 0), 66);
    EXPECT_EQ(record[66], 0xEE);
    EXPECT_EQ(size, 80);  // left as it was
    const auto loads = host.CallsOf("FX_LoadEData");
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[1].text, "FX_LoadEData 'otSD' 5 0");
    EXPECT_EQ(loads[1].Version(), FrameworkVersion);

    std::int32_t reported = 0;
    // Without a buffer the fallback still succeeds and reports the 66 bytes it would clear,
    // whereas the load with a buffer left the size at 80.
    EXPECT_EQ(FX_LoadEData(SOSD, key.bytes.data(), nullptr, &reported, FrameworkVersion), 1);
    EXPECT_EQ(reported, 66);
}

// With neither record present the load fails, so the fallback does not turn every missing staff
// style into a success.
TEST_F(RecordAccess, MissingStaffStyleWithoutOlderRecordFails) {
    UseDocument(1);
    std::uint8_t record[66];
    std::int32_t size = sizeof record;
    fxhost::RecordKey key = fxhost::RecordKey::Of(5, 3);
    EXPECT_EQ(FX_LoadEData(SOSD, key.bytes.data(), record, &size, FrameworkVersion), 0);
}

TEST_F(RecordAccess, MissingStaffStyleWithoutAKeyFailsWithoutTheOlderRecord) {
    fxhost::Document& document = UseDocument(1);
    // The older record a zero key would name: it must not be found through a null one.
    document.Store(OTSD, fxhost::RecordKey::Of(0, 0), fxhost::RecordBytes(12, 1));
    std::uint8_t record[66];
    std::memset(record, 0xEE, sizeof record);
    std::int32_t size = sizeof record;
    // The fallback needs an item from the key, so a null key ends after the first host call, with
    // the buffer and the size unchanged.
    EXPECT_EQ(FX_LoadEData(SOSD, nullptr, record, &size, FrameworkVersion), 0);
    EXPECT_EQ(std::count(record, record + sizeof record, 0xEE), 66);
    EXPECT_EQ(size, 66);
    const auto loads = host.CallsOf("FX_LoadEData");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].tag, SOSD);
}

}  // namespace
