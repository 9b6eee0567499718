// Reading the score out of a compressed archive.
#include "musicxml/scorearchive.h"

#include <zip.h>

#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>

#include "musicxml/reading/textdecoding.h"
#include "musicxml/reading/xmlreading.h"

namespace fxhost::musicxml {

namespace {

// Unpack looks this entry up and Pack writes it, so both directions depend on the same spelling.
constexpr char ContainerName[] = "META-INF/container.xml";
constexpr char ScoreType[] = "application/vnd.recordare.musicxml+xml";
constexpr char PackedScoreName[] = "score.musicxml";
// The date every packed entry bears, the first the format holds (1 January 1980: years since
// 1980, month and day in bits), so that the same score always packs into the same bytes.
constexpr zip_uint16_t FirstDate = (0 << 9) | (1 << 5) | 1;

// Reading changes nothing, so the archive is discarded rather than closed; that also releases the
// source it was opened from, on every way out of Unpack, exceptions included.
struct ZipArchive {
    zip_t* archive = nullptr;
    ~ZipArchive() {
        if (archive) zip_discard(archive);
    }
};

// The archived file's bytes; nullopt when the archive does not hold it.
std::optional<std::string> ReadArchived(zip_t* archive, const std::string& entry, const std::string& name) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive, entry.c_str(), 0, &stat) != 0) return std::nullopt;
    if (!(stat.valid & ZIP_STAT_SIZE)) FailAnywhere(name + " has no size in the archive");
    // The size is checked before the string is allocated, since the archive's own directory
    // supplies it. Exactly LargestScore bytes still pass.
    if (stat.size > LargestScore) FailAnywhere(name + ": " + LargerThanAScore());
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen(archive, entry.c_str(), 0), zip_fclose);
    if (!file) FailAnywhere(name + " cannot be read from the archive");
    std::string bytes(std::size_t(stat.size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        // One call may give fewer bytes than asked, hence the loop. A result of 0 before the
        // declared size is reached means the data ends early; it is refused like an error, which
        // also keeps the loop from running forever.
        const zip_int64_t got = zip_fread(file.get(), &bytes[done], bytes.size() - done);
        if (got <= 0) FailAnywhere(name + " cannot be read from the archive (damaged)");
        done += std::size_t(got);
    }
    // A file longer than its directory says is damaged too.
    char extra = 0;
    // Only 0, the clean end of the data, is accepted: 1 means there is a byte beyond the declared
    // size, -1 that reading failed.
    if (zip_fread(file.get(), &extra, 1) != 0) FailAnywhere(name + " is damaged in the archive");
    return bytes;
}

}  // namespace

std::string LargerThanAScore() {
    // The shift turns bytes into units of 1,048,576: 536,870,912 gives 512.
    return "larger than " + std::to_string(LargestScore >> 20) + " MB, the most a score may be";
}

bool IsArchive(const std::string& bytes) {
    // These four bytes open the header of a zip archive's first entry. An archive without entries
    // begins otherwise and answers false, as does anything shorter than four bytes.
    return bytes.size() >= 4 && bytes.compare(0, 4, "PK\x03\x04") == 0;
}

// Works in two steps, container first and then the score it names. On return `place` is the
// archive's name, a colon and the entry's name, and `text` is empty: the score comes back as raw
// bytes, not yet decoded.
std::string Unpack(const std::string& bytes, const std::string& name, std::string& place, std::string& held,
                   std::string_view& text) {
    zip_error_t zipError;
    zip_error_init(&zipError);
    // The 0 leaves the buffer with the caller: libzip reads straight from `bytes`, which must stay
    // unchanged until the archive is discarded.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zipError);
    ZipArchive archive;
    if (source) archive.archive = zip_open_from_source(source, ZIP_RDONLY, &zipError);
    if (!archive.archive) {
        // A successful open hands the source to the archive; after a failed one it is still ours
        // to free.
        if (source) zip_source_free(source);
        // The message belongs to the error, so it is copied before zip_error_fini releases it.
        const std::string why = zip_error_strerror(&zipError);
        zip_error_fini(&zipError);
        FailAnywhere("not a readable compressed score (" + why + ")");
    }
    zip_error_fini(&zipError);

    const std::string containerName = ContainerName;
    auto container = ReadArchived(archive.archive, containerName, containerName);
    if (!container) FailAnywhere("the archive has no " + containerName);
    place = name + ":" + containerName;
    held = std::move(*container);
    DecodeText(held, held, text);
    pugi::xml_document containerDocument;
    ParseXml(containerDocument, text);
    std::string root;
    // A missing element gives an empty loop and a missing attribute an empty string, so an
    // incomplete container ends at the check for an empty `root`. A rootfile without a media type
    // counts as a score; one with another type, say a PDF rendering, is passed over.
    for (pugi::xml_node rootFile :
         containerDocument.child("container").child("rootfiles").children("rootfile")) {
        const std::string type = rootFile.attribute("media-type").value();
        if (type.empty() || type == ScoreType) {
            root = rootFile.attribute("full-path").value();
            break;
        }
    }
    if (root.empty()) FailAnywhere("the container names no score");
    // The container is done with: a failure to find the score concerns the archive, so it must not
    // point to a line of the container's text.
    place = name;
    text = {};
    const auto score = ReadArchived(archive.archive, root, root);
    if (!score) FailAnywhere("the archive has no " + root + ", which its container names");
    place = name + ":" + root;
    return *score;
}

namespace {

[[noreturn]] void FailToPack(zip_error_t* error) {
    // The text is copied into the exception before unwinding destroys the archive or source that
    // owns the error.
    const std::string why = zip_error_strerror(error);
    throw std::runtime_error("cannot make the archive (" + why + ")");
}

[[noreturn]] void FailToPack(zip_t* archive) { FailToPack(zip_get_error(archive)); }

// An archive being written into memory, given up unless it was closed.
struct ArchiveInMemory {
    zip_t* archive = nullptr;
    ~ArchiveInMemory() {
        if (archive) zip_discard(archive);
    }
};

// Holds one reference to the source. Pack declares it before the archive, so the archive is
// destroyed first.
struct MemorySource {
    zip_source_t* source = nullptr;
    ~MemorySource() {
        if (source) zip_source_free(source);
    }
};

}  // namespace

std::string Pack(const std::string& score) {
    static const std::string mimeType = "application/vnd.recordare.musicxml";
    // The path and media type come from the same constants as the entry's name and Unpack's test,
    // so Unpack finds the score in what Pack makes.
    static const std::string container = std::string(
                                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                             "<container>\n"
                                             "  <rootfiles>\n"
                                             "    <rootfile full-path=\"") +
                                         PackedScoreName + "\" media-type=\"" + ScoreType +
                                         "\"/>\n"
                                         "  </rootfiles>\n"
                                         "</container>\n";

    zip_error_t error;
    zip_error_init(&error);
    MemorySource memory;
    // With no initial data this is an empty buffer in memory, which libzip fills when the archive
    // is closed.
    memory.source = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!memory.source) FailToPack(&error);
    ArchiveInMemory written;
    written.archive = zip_open_from_source(memory.source, ZIP_TRUNCATE, &error);
    if (!written.archive) FailToPack(&error);
    // The archive holds the source now; this keeps it, to read the bytes once the archive is closed.
    zip_source_keep(memory.source);

    const struct {
        const char* name;
        const std::string& bytes;
        zip_int32_t method;
    } entries[] = {{"mimetype", mimeType, ZIP_CM_STORE},
                   {ContainerName, container, ZIP_CM_DEFLATE},
                   {PackedScoreName, score, ZIP_CM_DEFLATE}};
    for (const auto& entry : entries) {
        // The data is not copied but read at zip_close, so the three strings must outlive that
        // call.
        zip_source_t* bytes = zip_source_buffer(written.archive, entry.bytes.data(), entry.bytes.size(), 0);
        if (!bytes) FailToPack(written.archive);
        const zip_int64_t index = zip_file_add(written.archive, entry.name, bytes, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive takes over the entry's source only when the add succeeds.
            zip_source_free(bytes);
            FailToPack(written.archive);
        }
        // Without a set time the entry would bear the time of packing, and equal scores would give
        // different bytes. The 0 after the method asks for its default compression level.
        if (zip_set_file_compression(written.archive, zip_uint64_t(index), entry.method, 0) != 0 ||
            zip_file_set_dostime(written.archive, zip_uint64_t(index), 0, FirstDate, 0) != 0)
            FailToPack(written.archive);
    }
    // Compressing and writing happen here, so errors in them surface only now. A failed close
    // leaves the archive open, for its error to be read and its holder to discard it.
    if (zip_close(written.archive) != 0) FailToPack(written.archive);
    // The successful close freed the archive; clearing the pointer keeps the destructor from
    // discarding it again.
    written.archive = nullptr;

    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_open(memory.source) != 0) FailToPack(zip_source_error(memory.source));
    std::string bytes;
    if (zip_source_stat(memory.source, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
        bytes.resize(std::size_t(stat.size));
        // A finished archive is never empty, so an empty string stands for failure: a missing size
        // leaves it empty, a short read clears it, and the check after closing the source reports
        // both.
        if (zip_source_read(memory.source, bytes.data(), stat.size) != zip_int64_t(stat.size)) bytes.clear();
    }
    zip_source_close(memory.source);
    if (bytes.empty()) FailToPack(zip_source_error(memory.source));
    return bytes;
}

}  // namespace fxhost::musicxml
