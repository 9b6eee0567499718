// Key signature arithmetic over the standard keys and the non-standard values, and clones.
#include <memory>

#include "framework/finaleframework.h"
#include "tests/testhost.h"

namespace {

struct KeyCase {
    const char* name;
    // Unsigned so that words such as 0x8000 fit the braces without narrowing; the test casts them
    // to the signed type.
    std::uint16_t keyValue;
    // The table takes the low byte as a signed count and the high byte as major (0) or minor (1):
    // 0x01FC is minor with -4, so 4 flats and root 5, F. The other high bytes listed expect -1 in
    // all three. Each sharp moves the root four letters on, modulo 7: nine sharps from C give 2 +
    // 36 = 38, which leaves 3, D.
    std::int16_t sharps, flats, root;
};

// Roots as letter indexes, A = 0 to G = 6.
const KeyCase keyCases[] = {
    {"CMajor", 0x0000, 0, 0, 2},
    {"DMajor", 0x0002, 2, 0, 3},
    {"EFlatMajor", 0x00FD, 0, 3, 4},
    {"CSharpMajor", 0x0007, 7, 0, 2},
    {"CFlatMajor", 0x00F9, 0, 7, 2},
    {"GFlatMajor", 0x00FA, 0, 6, 6},
    {"AMinor", 0x0100, 0, 0, 0},
    {"DMinor", 0x01FF, 0, 1, 3},
    {"FSharpMinor", 0x0103, 3, 0, 5},
    {"FMinor", 0x01FC, 0, 4, 5},
    {"ASharpMinor", 0x0107, 7, 0, 0},
    {"AFlatMinor", 0x01F9, 0, 7, 0},
    {"NineSharpsWrapAround", 0x0009, 9, 0, 3},
    {"EightFlatsWrapAround", 0x00F8, 0, 8, 5},
    {"ModeTwo", 0x0200, -1, -1, -1},
    {"HighMode", 0x4000, -1, -1, -1},
    {"TopBitSet", 0x8000, -1, -1, -1},
    {"NegativeThreeAsAWord", 0xFFFD, -1, -1, -1},
};

class KeySignatures : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeySignatures, CountAccidentalsAndFindTheRoot) {
    FCKeySignature key(FrameworkVersion);
    key.keyValue = static_cast<std::int16_t>(GetParam().keyValue);
    EXPECT_EQ(key.CalcSharps(), GetParam().sharps);
    EXPECT_EQ(key.CalcFlats(), GetParam().flats);
    EXPECT_EQ(key.CalcScaleRootIndex(), GetParam().root);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeySignatures, ::testing::ValuesIn(keyCases), CaseName());

TEST(KeySignatureClone, CopiesTheValueAndCountsAsLoaded) {
    FCKeySignature key(0x0E000000);
    key.keyValue = 0x01FC;
    std::unique_ptr<__FCBaseData> clone(key.CreateClone());
    auto* copy = dynamic_cast<FCKeySignature*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->keyValue, 0x01FC);
    // The source was never loaded, yet its clone reports the two bytes of the key word as loaded.
    EXPECT_EQ(copy->loadedSize, 2);
    EXPECT_EQ(copy->version, 0x0E000000u);
    // The block pointer has to lead into the clone; one copied from the source would still point
    // at the source's key word.
    EXPECT_EQ(copy->dataBlock, &copy->keyValue);
}

using KeySignatureRecord = HostTest;

TEST_F(KeySignatureRecord, IsNeverLoadedFromTheHost) {
    FCKeySignature key(FrameworkVersion);
    EXPECT_FALSE(key.LoadFirst());
    EXPECT_TRUE(host.Calls().empty());
}

}  // namespace
