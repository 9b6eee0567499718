// Reading the score out of a compressed archive.
#include "scorearchive.h"

#include <zip.h>

#include <memory>
#include <optional>
#include <pugixml.hpp>

#include "textdecoding.h"
#include "xmlreading.h"

namespace fxhost::musicxml {

namespace {

constexpr zip_uint64_t LargestArchivedFile = 64u << 20;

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
    if (!(stat.valid & ZIP_STAT_SIZE) || stat.size > LargestArchivedFile)
        FailAnywhere(name + " is too large to read");
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen(archive, entry.c_str(), 0), zip_fclose);
    if (!file) FailAnywhere(name + " cannot be read from the archive");
    std::string bytes(std::size_t(stat.size), '\0');
    zip_uint64_t done = 0;
    while (done < stat.size) {
        const zip_int64_t got = zip_fread(file.get(), &bytes[done], stat.size - done);
        if (got <= 0) FailAnywhere(name + " cannot be read from the archive (damaged)");
        done += zip_uint64_t(got);
    }
    // A file longer than its directory says is damaged too.
    char extra = 0;
    if (zip_fread(file.get(), &extra, 1) != 0) FailAnywhere(name + " is damaged in the archive");
    return bytes;
}

}  // namespace

bool IsArchive(const std::string& bytes) {
    return bytes.size() >= 4 && bytes.compare(0, 4, "PK\x03\x04") == 0;
}

std::string Unpack(const std::string& bytes, const std::string& name, std::string& place, std::string& held,
                   std::string_view& text) {
    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zipError);
    ZipArchive archive;
    if (source) archive.archive = zip_open_from_source(source, ZIP_RDONLY, &zipError);
    if (!archive.archive) {
        if (source) zip_source_free(source);
        const std::string why = zip_error_strerror(&zipError);
        zip_error_fini(&zipError);
        FailAnywhere("not a readable compressed score (" + why + ")");
    }
    zip_error_fini(&zipError);

    const std::string containerName = "META-INF/container.xml";
    auto container = ReadArchived(archive.archive, containerName, containerName);
    if (!container) FailAnywhere("the archive has no " + containerName);
    place = name + ":" + containerName;
    held = std::move(*container);
    text = ToUtf8(held, held);
    pugi::xml_document containerDocument;
    ParseXml(containerDocument, text);
    std::string root;
    for (pugi::xml_node rootFile :
         containerDocument.child("container").child("rootfiles").children("rootfile")) {
        const std::string type = rootFile.attribute("media-type").value();
        if (type.empty() || type == "application/vnd.recordare.musicxml+xml") {
            root = rootFile.attribute("full-path").value();
            break;
        }
    }
    if (root.empty()) FailAnywhere("the container names no score");
    place = name;
    text = {};
    const auto score = ReadArchived(archive.archive, root, root);
    if (!score) FailAnywhere("the archive has no " + root + ", which its container names");
    place = name + ":" + root;
    return *score;
}

}  // namespace fxhost::musicxml
