// What the fuzz targets share: a broken rule stops the run as a crash does, the fuzzer's bytes
// read from the front, and the in-process host that the framework's calls reach.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pdk/fxbinding.h"
#include "services/host.h"

inline void Require(bool condition) {
    if (!condition) __builtin_trap();
}

// The fuzzer's bytes, read from the front; past their end every read gives zeros.
struct FuzzInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
    // Two bytes, the low one first.
    std::int16_t Word() { return std::int16_t(Byte() | (Byte() << 8)); }
    void Bytes(void* out, std::size_t n) {
        std::memset(out, 0, n);
        const std::size_t available = at < size ? std::min(n, size - at) : 0;
        std::memcpy(out, data + at, available);
        at += available;
    }
    bool Done() const { return at >= size; }
};

// The run's host: made on the first call, handed to `prepare` (services replaced, a document
// set up), then installed in this process with the binding's lookups forgotten; later calls
// answer the same host. It records no calls, of which a run makes millions.
inline fxhost::Host& FuzzHost(void (*prepare)(fxhost::Host&) = nullptr) {
    static fxhost::Host host;
    static const bool installed = [prepare] {
        host.SetRecording(false);
        if (prepare) prepare(host);
        host.InstallInProcess();
        fxbinding::ForgetHostLookups();
        return true;
    }();
    (void)installed;
    return host;
}
