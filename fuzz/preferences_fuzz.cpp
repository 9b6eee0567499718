// The record services' preference mapping fed arbitrary host data: 'pf' records assembled from,
// and saved back into, whatever 'ot' records the host holds (any size, any contents). A load
// never writes past the caller's capacity and fills exactly the size it reports; a save reads
// no more than it is given and writes whole 12-byte 'ot' records; saving what was loaded and
// loading again gives the same bytes.
//
// Input: the tag (a 'pf' tag of the maps, or any), the key number, the caller's capacity, then
// the host's 'ot' records, each as tag digits, item, incidence, size and bytes.
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "fuzz/fuzzhost.h"
#include "pdk/finalepdk.h"
#include "pdk/fxpreferences.h"

namespace {

// The preference tags the maps know: structures and arrays.
const std::uint32_t preferenceTags[] = {
    0x70665046, 0x70664558, 0x7066504C, 0x70665353, 0x70665042, 0x70665250, 0x70664D53,
    0x70665349, 0x70664450, 0x70664764, 0x70664747, 0x70664762, 0x70665443, 0x7066534E,
    0x70665350, 0x7066536C, 0x70664D4D, 0x70664773, 0x70665458, 0x70665470, 0x70665473,
    0x70665343, 0x70665449, 0x70664E44, 0x70664E64, 0x70664744,
};

std::uint8_t* Key(std::uint8_t (&key)[8], std::int16_t number) {
    std::memset(key, 0, sizeof key);
    std::memcpy(key, &number, sizeof number);
    return key;
}

// Every 'ot' record of the document is 12 bytes, except those the host held before unchanged.
void RequireWholeRecords(const fxhost::Document::Records& before, const fxhost::Document& after) {
    for (const auto& kind : after.AllRecords()) {
        if ((kind.first >> 16) != 0x6F74) continue;
        const auto old = before.find(kind.first);
        for (const auto& record : kind.second) {
            if (old != before.end()) {
                const auto was = old->second.find(record.first);
                if (was != old->second.end() && was->second == record.second) continue;
            }
            Require(record.second.size() == 12);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fxhost::Host& host = FuzzHost();
    FuzzInput in{data, size};
    const std::uint8_t pick = in.Byte();
    const std::uint32_t tag = pick < 2 * std::size(preferenceTags)
                                  ? preferenceTags[pick % std::size(preferenceTags)]
                                  : 0x70660000u | std::uint16_t(in.Word());
    const std::uint8_t keyByte = in.Byte();
    const std::int16_t keyNumber = (keyByte & 0x80) ? in.Word() : std::int16_t(keyByte % 10);
    const std::int32_t capacity = in.Word() % 600;

    host.Current() = fxhost::Document{};
    fxhost::Document& document = host.Current();
    while (!in.Done()) {
        const std::uint8_t digits = in.Byte(), itemByte = in.Byte(), incidence = in.Byte(),
                           length = in.Byte();
        const std::uint32_t otTag =
            0x6F740000u | std::uint32_t('0' + digits % 10) << 8 | std::uint32_t('0' + digits / 10 % 10);
        const std::int16_t item = (itemByte & 1) ? std::int16_t(-2) : std::int16_t(itemByte - 128);
        fxhost::RecordBytes bytes;
        for (int i = 0; i < length % 25; ++i) bytes.push_back(in.Byte());
        document.Store(otTag, fxhost::RecordKey::Of(std::uint16_t(item), std::int16_t(incidence % 16)),
                       bytes);
    }
    const fxhost::Document::Records original = document.AllRecords();

    PREFERENCE_LOCATION_MAPRECORD* fields = nullptr;
    std::int16_t fieldCount = 0;
    std::uint32_t sourceTag = 0;
    std::int16_t records = 0, first = 0;
    const bool structure = mapPrefStruct(tag, keyNumber, &fields, &fieldCount);
    mapPrefTag(tag, keyNumber, &sourceTag, &records, &first);
    const bool preference = structure || sourceTag != 0;

    std::uint8_t key[8];
    // The size alone.
    std::int32_t reported = -1;
    const std::int32_t known = FX_LoadEData(tag, Key(key, keyNumber), nullptr, &reported, FrameworkVersion);
    if (preference) Require(known != 0 && reported >= 0);

    // Into a buffer of exactly the stated capacity.
    {
        const std::size_t bytes = std::size_t(capacity > 0 ? capacity : 0);
        std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[bytes]);
        std::int32_t sizeValue = capacity;
        if (FX_LoadEData(tag, Key(key, keyNumber), buffer.get(), &sizeValue, FrameworkVersion) && preference)
            Require(sizeValue >= 0 && sizeValue <= capacity);
    }
    if (!preference) return 0;

    // At the reported size: filled exactly, saved back whole, loaded again the same.
    std::unique_ptr<std::uint8_t[]> loaded(new std::uint8_t[std::size_t(reported)]);
    std::int32_t sizeValue = reported;
    Require(FX_LoadEData(tag, Key(key, keyNumber), loaded.get(), &sizeValue, FrameworkVersion) != 0);
    Require(sizeValue == reported);
    FX_SaveEData(tag, Key(key, keyNumber), loaded.get(), reported, FrameworkVersion);
    RequireWholeRecords(original, host.Current());
    std::unique_ptr<std::uint8_t[]> again(new std::uint8_t[std::size_t(reported)]);
    sizeValue = reported;
    Require(FX_LoadEData(tag, Key(key, keyNumber), again.get(), &sizeValue, FrameworkVersion) != 0);
    Require(std::memcmp(loaded.get(), again.get(), std::size_t(reported)) == 0);

    // Any bytes of the caller's own size.
    if (capacity > 0) {
        std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[std::size_t(capacity)]);
        for (std::int32_t i = 0; i < capacity; ++i) bytes[std::size_t(i)] = data[std::size_t(i) % size];
        FX_SaveEData(tag, Key(key, keyNumber), bytes.get(), capacity, FrameworkVersion);
        RequireWholeRecords(original, host.Current());
    }
    return 0;
}
