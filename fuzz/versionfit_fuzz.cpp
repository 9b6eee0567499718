// Record services fed arbitrary tags, sizes and versions by a host that answers anything.
#include <cstring>

#include "fuzz/fuzzhost.h"
#include "pdk/finalepdk.h"

namespace {

const std::uint8_t* hostBytes = nullptr;
std::size_t hostSize = 0;

// A host load that writes up to the capacity from the fuzzer's bytes and answers their first.
fxword FXCALL ArbitraryLoad(fxword, fxword, fxword buffer, fxword size, fxword) {
    auto* capacity = reinterpret_cast<std::int32_t*>(size);
    if (buffer && capacity && *capacity > 0) {
        const std::size_t n = std::min<std::size_t>(std::size_t(*capacity), hostSize);
        std::memcpy(reinterpret_cast<void*>(buffer), hostBytes, n);
    }
    return hostSize ? hostBytes[0] & 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 12) return 0;
    std::uint32_t tag, version;
    std::int32_t capacity;
    std::memcpy(&tag, data, 4);
    std::memcpy(&capacity, data + 4, 4);
    std::memcpy(&version, data + 8, 4);
    hostBytes = data + 12;
    hostSize = size - 12;

    FuzzHost([](fxhost::Host& host) {
        host.Implement("FX_LoadEData",
                       reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&ArbitraryLoad)));
    });

    // The caller's buffer is exactly its stated capacity.
    const std::int32_t bytes = capacity < 0 ? 0 : capacity % 512;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(bytes));
    std::int32_t sizeValue = capacity < 0 ? capacity : bytes;
    std::uint8_t key[8] = {};
    std::memcpy(key, data + 4, 8);
    FX_LoadEData(tag, key, bytes ? buffer.data() : nullptr, &sizeValue, version);
    std::uint32_t fitted = version;
    HandleEnigmaVersion(tag, capacity, fitted);
    return 0;
}
