// Renaming an export of the running program.
#include "services/exporttable.h"

#include <cstring>
#include <list>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fxhost {

#ifdef _WIN32
bool HideExport(const std::string& service) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (directory.VirtualAddress == 0) return false;
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    auto* names = reinterpret_cast<DWORD*>(base + exports->AddressOfNames);

    // The hidden names live as long as the program.
    static std::list<std::string> hiddenNames;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        if (service != reinterpret_cast<const char*>(base + names[i])) continue;
        // The name plus a byte 0x01 sorts right after the old name and before every other
        // one, so the lookup's binary search over the names stays sound for all the others.
        const std::string& hidden = hiddenNames.emplace_back(service + '\x01');
        DWORD protection = 0;
        if (!VirtualProtect(&names[i], sizeof(DWORD), PAGE_READWRITE, &protection)) return false;
        names[i] = static_cast<DWORD>(reinterpret_cast<const BYTE*>(hidden.c_str()) - base);
        VirtualProtect(&names[i], sizeof(DWORD), protection, &protection);
        return true;
    }
    return false;
}
#else
bool HideExport(const std::string&) { return true; }
#endif

}  // namespace fxhost
