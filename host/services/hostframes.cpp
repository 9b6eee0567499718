// Entry frames: lent from the document's entries, stored back, reshaped and taken back.
#include <algorithm>
#include <cstring>

#include "services/host.h"

namespace fxhost {

// Lends a measure's entries to callers as frames the host keeps owning, and files them back on
// request. LendFrame copies the entries and their tuplets into a FrameLoan held in loans_ under
// the frame's address, which is the handle for the later calls. InsertEntries and DeleteEntries
// reshape the loan's copy, StoreFrame writes that copy to the document it came from, and
// TakeBackFrame ends the loan. An address that is not on loan is counted in unknownFrameCalls_ and
// refused.
Host::FrameLoan* Host::Loan(const EXTGF2005a* frame) {
    auto found = loans_.find(frame);
    if (found != loans_.end()) return &found->second;
    ++unknownFrameCalls_;
    return nullptr;
}

// Must run after each change to the loan's vectors, since growing one can move its buffer and
// leave the frame with a dead pointer. It also resets any count the caller wrote into the frame.
void Host::PointFrameAtEntries(FrameLoan& loan) {
    loan.frame->entries = loan.entries.empty() ? nullptr : loan.entries.data();
    loan.frame->entryCount = std::int16_t(loan.entries.size());
    loan.frame->tuplets = loan.tuplets.empty() ? nullptr : loan.tuplets.data();
    loan.frame->tupletCount = std::int16_t(loan.tuplets.size());
}

EXTGF2005a* Host::LendFrame(std::uint16_t loadArgument, int slot, int measure, int layer) {
    Document& document = Current();
    const int staff = document.StaffAt(slot);
    if (staff == 0 || measure < 1 || measure > document.MeasureCount() || layer < 0 || layer >= maxLayers_)
        return nullptr;
    // A -1 in the set refuses every measure, as it does for saves in StoreFrame.
    if (refusedFrameLoads_.count(-1) || refusedFrameLoads_.count(measure)) return nullptr;

    FrameLoan loan;
    loan.frame = std::make_unique<EXTGF2005a>();
    *loan.frame = EXTGF2005a{};
    loan.frame->loadArgument = loadArgument;
    loan.frame->staff = std::int16_t(staff);
    loan.frame->slot = std::int16_t(slot);
    loan.frame->measure = std::int16_t(measure);
    loan.frame->layer = std::int16_t(layer);
    if (const auto* entries = document.FindEntries(staff, measure, layer)) loan.entries = *entries;
    // The frame's tuplets are the tuplet definitions stored for its entries.
    for (std::size_t i = 0; i < loan.entries.size(); ++i) {
        // Numbers are tried from 0 up to the first one missing, so an entry's definitions must be
        // numbered without gaps.
        for (std::int16_t number = 0;; ++number) {
            const RecordBytes* definition =
                document.Find(tuplet_detail::Tag, EntryDetailKey(loan.entries[i].entryNumber, number));
            if (!definition) break;
            EXTUPLET tuplet{};
            tuplet.entryIndex = std::int16_t(i);
            tuplet.tupletNumber = number;
            std::memcpy(tuplet.tupletData, definition->data(),
                        std::min(definition->size(), sizeof tuplet.tupletData));
            loan.tuplets.push_back(tuplet);
        }
    }
    loan.document = CurrentNumber();
    loan.place = {staff, measure, layer};
    PointFrameAtEntries(loan);
    // Taken before the loan moves into loans_: the frame lives on the heap and moved vectors keep
    // their buffers, so this address and the pointers set above stay good.
    EXTGF2005a* frame = loan.frame.get();
    loans_.emplace(frame, std::move(loan));
    return frame;
}

bool Host::StoreFrame(EXTGF2005a* frame) {
    FrameLoan* loan = Loan(frame);
    if (!loan) return false;
    Document* document = Find(loan->document);
    const auto [staff, measure, layer] = loan->place;
    if (!document || refusedFrameSaves_.count(-1) || refusedFrameSaves_.count(measure)) return false;
    // Only the entries the host lent can be stored, however the count was changed.
    const std::size_t count =
        std::min<std::size_t>(std::size_t(std::max<int>(frame->entryCount, 0)), loan->entries.size());
    std::vector<EXENTRY> stored(loan->entries.begin(), loan->entries.begin() + std::ptrdiff_t(count));
    // Entries added by InsertEntries are zeroed, so a number of 0 marks one the document has yet
    // to number.
    for (EXENTRY& entry : stored)
        if (entry.entryNumber == 0) entry.entryNumber = document->TakeEntryNumber();
    document->Entries(staff, measure, layer) = std::move(stored);
    return true;
}

bool Host::InsertEntries(EXTGF2005a* frame, int index, int count) {
    FrameLoan* loan = Loan(frame);
    // The frame's count is a signed 16-bit number, so 32760 entries plus 8 would pass 32767 and
    // are refused. An index equal to the size appends.
    if (!loan || index < 0 || index > int(loan->entries.size()) || count < 0 ||
        int(loan->entries.size()) + count > 0x7FFF)
        return false;
    loan->entries.insert(loan->entries.begin() + index, std::size_t(count), EXENTRY{});
    PointFrameAtEntries(*loan);
    return true;
}

bool Host::DeleteEntries(EXTGF2005a* frame, int index, int count) {
    FrameLoan* loan = Loan(frame);
    if (!loan || index < 0 || count < 0 || index > int(loan->entries.size())) return false;
    // With 5 entries, index 3 and count 10, only 2 are removed.
    const int removed = std::min(count, int(loan->entries.size()) - index);
    loan->entries.erase(loan->entries.begin() + index, loan->entries.begin() + index + removed);
    PointFrameAtEntries(*loan);
    return true;
}

bool Host::TakeBackFrame(EXTGF2005a* frame) {
    if (!Loan(frame)) return false;
    loans_.erase(frame);
    return true;
}

// Leaves unknownFrameCalls_ alone, so noting a call before carrying it out does not count a bad
// frame twice.
const std::array<int, 3>* Host::FramePlace(const EXTGF2005a* frame) const {
    auto found = loans_.find(frame);
    return found == loans_.end() ? nullptr : &found->second.place;
}

}  // namespace fxhost
