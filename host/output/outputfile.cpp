// Output files written through a temporary file.
#include "outputfile.h"

#include <cstdio>
#include <fstream>

namespace fxhost {

FileResult WriteWholeFile(const std::string& path, const std::string& text) {
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary);
        out << text;
        out.close();
        if (!out) {
            std::remove(partial.c_str());
            return FileResult::Failure("cannot write " + path);
        }
    }
    std::remove(path.c_str());
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        return FileResult::Failure("cannot write " + path);
    }
    return {};
}

}  // namespace fxhost
