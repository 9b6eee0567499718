// The floor of a whole run of the host that reads a score and writes it back: a program that
// reads the file, parses it with the XML library and the options the reader uses, and writes
// the document back to a file. Usage: xmlcopy IN OUT.
#include <cstdio>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <string>

namespace {

class TextWriter : public pugi::xml_writer {
public:
    void write(const void* data, std::size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
    std::string text;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: xmlcopy IN OUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    pugi::xml_document document;
    if (!document.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_embed_pcdata,
                              pugi::encoding_utf8))
        return 1;
    TextWriter writer;
    writer.text.reserve(text.size());
    document.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(writer.text.data(), std::streamsize(writer.text.size()));
    return out ? 0 : 1;
}
