// CalcMeasureNumber on arbitrary measure number region records: any size and contents, either
// record layout (the host's version picks it), even a version that changes after the regions
// were loaded. The printed number fits the documented room, and is the prefix, the number and
// the suffix of the first region that holds the measure; without one nothing is written.
//
// Input: the version choice, the measure, then the region records, each as item number, size
// and bytes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/fcmeasures.h"
#include "fuzz/fuzzhost.h"
#include "pdk/finalepdk.h"

namespace {

const std::uint32_t versions[] = {FrameworkVersion, 0x0F000000, 0x0EFFFFFF, 0x0E000000};

std::string Bounded(const char* text, int room) {
    const void* nul = std::memchr(text, 0, std::size_t(room));
    return std::string(text, nul ? std::size_t(static_cast<const char*>(nul) - text) : std::size_t(room));
}

FCMeasureNumberRegion* RegionAt(FCMeasureNumberRegions& regions, int index) {
    return static_cast<FCMeasureNumberRegion*>(regions.GetItemAt(index));
}

void CheckMeasure(FCMeasureNumberRegions& regions, int measure) {
    const std::size_t room =
        std::size_t(FCMeasureNumberRegion::PrefixRoom() + 11 + FCMeasureNumberRegion::SuffixRoom() + 1);
    std::unique_ptr<char[]> out(new char[room]);
    std::memset(out.get(), 'x', room);
    const int index = regions.CalcMeasureNumber(measure, out.get());
    const auto low = std::int16_t(measure);
    int expected = -1;
    for (int i = 0; i < regions.count && expected < 0; ++i)
        if (RegionAt(regions, i)->ContainsMeasure(low)) expected = i;
    Require(index == expected);
    if (index < 0) {
        Require(std::all_of(out.get(), out.get() + room, [](char c) { return c == 'x'; }));
        return;
    }
    FCMeasureNumberRegion* region = RegionAt(regions, index);
    const auto number = std::int32_t(std::uint32_t(region->GetStartNumber()) + std::uint32_t(measure) - 1u);
    const std::string printed = Bounded(region->GetPrefix(), FCMeasureNumberRegion::PrefixRoom()) +
                                std::to_string(number) +
                                Bounded(region->GetSuffix(), FCMeasureNumberRegion::SuffixRoom());
    Require(std::memchr(out.get(), 0, room) != nullptr);
    Require(printed == out.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fxhost::Host& host = FuzzHost();
    FuzzInput in{data, size};
    const std::uint8_t choice = in.Byte();
    std::int32_t measure = 0;
    for (int i = 0; i < 4; ++i) measure = std::int32_t(std::uint32_t(measure) << 8 | in.Byte());
    if (!(choice & 0x10)) measure = std::int16_t(measure);

    host.Current() = fxhost::Document{};
    while (!in.Done()) {
        const std::uint16_t item = std::uint16_t(in.Byte() % 8 + 1);
        const std::size_t length = std::size_t(in.Byte()) * 2 % 240;
        fxhost::RecordBytes bytes;
        for (std::size_t i = 0; i < length; ++i) bytes.push_back(in.Byte());
        host.Current().Store(measure_number_region::Tag, fxhost::RecordKey::Of(item), bytes);
    }

    RunningFinaleVersion = versions[choice % std::size(versions)];
    FCMeasureNumberRegions regions;
    regions.LoadAll(FrameworkVersion);
    // A host whose version changes after the load reads the regions in the other layout.
    if (choice & 0x20) RunningFinaleVersion = versions[(choice >> 2) % std::size(versions)];

    CheckMeasure(regions, measure);
    for (int i = 0; i < regions.count; ++i) {
        CheckMeasure(regions, RegionAt(regions, i)->GetStartMeasure());
        CheckMeasure(regions, RegionAt(regions, i)->GetEndMeasure());
        CheckMeasure(regions, RegionAt(regions, i)->GetEndMeasure() + 0x10000);
    }
    RunningFinaleVersion = FrameworkVersion;
    return 0;
}
