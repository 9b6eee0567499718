// Compressed scores written by the host: the archive is what readers of the format expect, and
// reading it back gives the document that reading the plain export gives.
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>

#include "musicxml/musicxmlexport.h"
#include "musicxml/musicxmlimport.h"
#include "tests/hostprocess.h"
#include "tests/testfiles.h"
#include "tests/testhost.h"

namespace {

using fxhost::Document;

// One entry of an archive as the archive library reads it.
struct Archived {
    std::string name;
    // The ZIP compression method, compared below with ZIP_CM_STORE and ZIP_CM_DEFLATE.
    std::uint16_t method = 0;
    // The content after decompression, whatever the method.
    std::string bytes;
};

// Opens the archive in memory and copies out its entries in archive order, so that tests can check
// positions as well as names. On an archive that does not open it records a failure and returns an
// empty list, which the callers' size checks then stop at.
std::vector<Archived> EntriesOf(const std::string& archive) {
    std::vector<Archived> entries;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer owned by the caller: libzip reads straight from the string, which
    // therefore has to outlive the zip handle.
    zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
    // ZIP_CHECKCONS adds stricter consistency checks, so an archive that a lenient reader would
    // open can still fail here.
    zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    zip_error_fini(&error);
    if (!zip) {
        // A successful open takes over the source; after a failed one it still belongs to this
        // function.
        if (source) zip_source_free(source);
        ADD_FAILURE() << "not an archive the library reads";
        return entries;
    }
    for (zip_int64_t index = 0; index < zip_get_num_entries(zip, 0); ++index) {
        zip_stat_t stat;
        zip_stat_index(zip, zip_uint64_t(index), 0, &stat);
        // The size is the uncompressed one, so the string is already long enough for the read
        // below to fill in place. The name is copied because libzip's pointer does not outlast the
        // handle.
        Archived entry{stat.name, stat.comp_method, std::string(std::size_t(stat.size), '\0')};
        zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(index), 0);
        // zip_fread gives the number of bytes read, or -1 on error, so a short or failed read
        // shows up as a mismatch.
        EXPECT_EQ(zip_fread(file, entry.bytes.data(), stat.size), zip_int64_t(stat.size)) << entry.name;
        zip_fclose(file);
        entries.push_back(std::move(entry));
    }
    // Closes the handle without writing anything and releases the source with it.
    zip_discard(zip);
    return entries;
}

// Both documents hold the same records and the same entries.
void ExpectSameDocument(const Document& first, const Document& second, const std::string& what) {
    EXPECT_TRUE(first.AllRecords() == second.AllRecords()) << what;
    // These two checks end the comparison early, since the loops below take their bounds from the
    // first document alone.
    ASSERT_EQ(first.MeasureCount(), second.MeasureCount()) << what;
    ASSERT_EQ(first.SlotCount(), second.SlotCount()) << what;
    // Measures and slots count from 1, layers from 0.
    for (int measure = 1; measure <= first.MeasureCount(); ++measure)
        for (int slot = 1; slot <= first.SlotCount(); ++slot)
            for (int layer = 0; layer < 4; ++layer) {
                const auto* a = first.FindEntries(first.StaffAt(slot), measure, layer);
                const auto* b = second.FindEntries(first.StaffAt(slot), measure, layer);
                // A missing entry list counts as an empty one. Equal sizes also make the loop
                // below sound: if the first list has entries, the second exists and has as many.
                ASSERT_EQ(a ? a->size() : 0u, b ? b->size() : 0u) << what << " measure " << measure;
                for (std::size_t i = 0; a && i < a->size(); ++i)
                    EXPECT_EQ(std::memcmp(&(*a)[i], &(*b)[i], sizeof(EXENTRY)), 0)
                        << what << " measure " << measure;
            }
}

const char mimeType[] = "application/vnd.recordare.musicxml";

TEST(CompressedScoreOutput, IsAnArchiveAsReadersOfTheFormatExpect) {
    const Document document = fxhost::GenerateDocument(4, 2);
    const std::string path = ::testing::TempDir() + "musicxmlarchive_test.mxl";
    const fxhost::Result result = fxhost::WriteScore(path, document);
    ASSERT_TRUE(result) << result.message;
    EXPECT_FALSE(std::filesystem::exists(path + ".partial"));
    const std::string archive = ReadFile(path);
    // Removed before the content checks, so that a failing one leaves no file behind.
    std::remove(path.c_str());

    // The mimetype comes first, stored, with no extra field: its name at byte 30 of the
    // archive and its text right after.
    ASSERT_GT(archive.size(), 38 + sizeof mimeType);
    EXPECT_EQ(archive.substr(0, 4), "PK\x03\x04");
    EXPECT_EQ(archive.substr(30, 8), "mimetype");
    // The fixed header takes 30 bytes and the name 8, so the text starts at 38 only if the extra
    // field is empty. The array's size includes its closing null, hence 35 - 1 = 34 characters.
    EXPECT_EQ(archive.substr(38, sizeof mimeType - 1), mimeType);

    const std::vector<Archived> entries = EntriesOf(archive);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "mimetype");
    EXPECT_EQ(entries[0].method, ZIP_CM_STORE);
    EXPECT_EQ(entries[0].bytes, mimeType);
    EXPECT_EQ(entries[1].name, "META-INF/container.xml");
    EXPECT_EQ(entries[2].method, ZIP_CM_DEFLATE);

    // The container names the score, which is the plain export.
    pugi::xml_document container;
    ASSERT_TRUE(container.load_string(entries[1].bytes.c_str()));
    // In pugixml a missing child gives a null node whose attributes read as empty text, so a
    // broken chain fails in the comparisons below instead of crashing.
    const pugi::xml_node rootFile = container.child("container").child("rootfiles").child("rootfile");
    EXPECT_STREQ(rootFile.attribute("media-type").value(), "application/vnd.recordare.musicxml+xml");
    EXPECT_EQ(rootFile.attribute("full-path").value(), entries[2].name);
    EXPECT_EQ(entries[2].bytes, fxhost::ExportScore(document).text);
}

TEST(CompressedScoreOutput, SameScoreGivesTheSameBytesWhateverTheCaseOfItsExtension) {
    const Document document = fxhost::GenerateDocument(3);
    const std::string lower = ::testing::TempDir() + "musicxmlarchive_test_a.mxl";
    const std::string upper = ::testing::TempDir() + "musicxmlarchive_test_b.MXL";
    ASSERT_TRUE(fxhost::WriteScore(lower, document));
    ASSERT_TRUE(fxhost::WriteScore(upper, document));
    const std::string first = ReadFile(lower), second = ReadFile(upper);
    std::remove(lower.c_str());
    std::remove(upper.c_str());
    // Two plain exports would be equal too; the signature shows that the first file is an archive,
    // and the equality below extends that to the upper-case extension.
    EXPECT_EQ(first.substr(0, 4), "PK\x03\x04");
    EXPECT_EQ(first, second);
}

TEST(CompressedScoreOutput, ThatCannotBeWrittenLeavesNoFile) {
    const std::string nowhere = ::testing::TempDir() + "no-such-folder/out.mxl";
    EXPECT_EQ(fxhost::WriteScore(nowhere, fxhost::GenerateDocument(2)).message,
              "cannot write " + nowhere + ": No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

// Every score of the shared suite and of the bundled ones, written compressed and read back.
TEST(CompressedScoreOutput, ReadsBackAsTheDocumentThePlainExportGives) {
    int compared = 0;
    for (const char* folder : {FX_SCORES_DIR, FX_BUNDLED_SCORES_DIR}) {
        std::error_code error;
        // With an error code the iterator does not throw: a folder that cannot be opened gives no
        // items, and the count after the loops catches the case where neither folder gave a score.
        for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
            const std::string extension = item.path().extension().string();
            if (extension != ".xml" && extension != ".musicxml") continue;
            const fxhost::ScoreImport source = fxhost::ImportScoreFile(item.path().string());
            if (!source.document) continue;  // the suites of the reader tell why
            // The reference is the plain export read back, not the source document, so anything
            // the export itself changes affects both sides alike and only the compressed path is
            // tested.
            const fxhost::ScoreImport plain =
                fxhost::ImportScore(fxhost::ExportScore(*source.document).text, "plain.musicxml");
            ASSERT_TRUE(plain.document) << plain.message;
            const std::string path = ::testing::TempDir() + "musicxmlarchive_test_round.mxl";
            ASSERT_TRUE(fxhost::WriteScore(path, *source.document)) << item.path();
            const fxhost::ScoreImport packed = fxhost::ImportScoreFile(path);
            std::remove(path.c_str());
            ASSERT_TRUE(packed.document) << packed.message;
            // A fatal check inside the helper returns from the helper only, so the remaining
            // scores are still compared.
            ExpectSameDocument(*plain.document, *packed.document, item.path().string());
            ++compared;
        }
    }
    EXPECT_GT(compared, 0) << "no score found to compare";
}

TEST(CompressedScoreOutput, IsWhatFxhostWritesForAnMxlPath) {
    const std::string in = ::testing::TempDir() + "musicxmlarchive_test_in.musicxml";
    const std::string out = ::testing::TempDir() + "musicxmlarchive_test_out.mxl";
    ASSERT_TRUE(fxhost::WriteScore(in, fxhost::GenerateDocument(3)));
    // Runs the host program on a plain score, so the archive checked below comes from its own
    // output path and not from a call in this process.
    const ProgramRun run = RunProgram(
        FX_HOST_PATH, "space --score " + NativePath(in) + " --select 1-1 --out " + NativePath(out));
    EXPECT_EQ(run.status, 0) << run.output;
    const std::vector<Archived> entries = EntriesOf(ReadFile(out));
    ASSERT_EQ(entries.size(), 3u);
    const fxhost::ScoreImport spaced = fxhost::ImportScoreFile(out);
    ASSERT_TRUE(spaced.document) << spaced.message;
    EXPECT_EQ(spaced.document->MeasureCount(), 3);
    std::remove(in.c_str());
    std::remove(out.c_str());
}

}  // namespace
