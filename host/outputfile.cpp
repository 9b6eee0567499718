// Output files written through a temporary file.
#include "outputfile.h"

#include <cstdio>
#include <fstream>

namespace fxhost {

// Writes the text to a sibling path ending in .partial and gives that file the target's name once
// the stream has closed without error.
bool WriteWholeFile(const std::string& path, const std::string& text, std::string& error) {
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary);
        out << text;
        // Closing flushes buffered text, so a write that fails only then still shows in the check
        // below.
        out.close();
        if (!out) {
            error = "cannot write " + path;
            std::remove(partial.c_str());
            return false;
        }
    }
    std::remove(path.c_str());
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path;
        std::remove(partial.c_str());
        return false;
    }
    return true;
}

}  // namespace fxhost
