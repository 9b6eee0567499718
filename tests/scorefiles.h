// The score files of test folders, as the rows of parameterised tests.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

struct ScoreFile {
    std::string name;  // the test's name: the file's, letters and digits only
    std::string path;
};

inline void PrintTo(const ScoreFile& file, std::ostream* out) { *out << file.path; }

// Every MusicXML file (.xml, .musicxml, .mxl) of the folders, by name; where two folders hold
// files of the same name, the earlier folder's. A folder that is not there gives none.
inline std::vector<ScoreFile> ScoreFilesIn(std::initializer_list<const char*> folders) {
    std::vector<ScoreFile> files;
    for (const char* folder : folders) {
        std::error_code error;
        for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
            const std::string extension = item.path().extension().string();
            if (extension != ".xml" && extension != ".musicxml" && extension != ".mxl") continue;
            std::string name;
            for (char c : item.path().stem().string())
                if (std::isalnum(static_cast<unsigned char>(c))) name += c;
            files.push_back({name, item.path().string()});
        }
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const ScoreFile& a, const ScoreFile& b) { return a.name < b.name; });
    files.erase(std::unique(files.begin(), files.end(),
                            [](const ScoreFile& a, const ScoreFile& b) { return a.name == b.name; }),
                files.end());
    return files;
}
