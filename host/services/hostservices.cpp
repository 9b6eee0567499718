// The FX_ services the substitute host exports: each notes the call, then acts on the active
// host's current document. Arguments arrive as machine words, already narrowed by the caller.
#include <algorithm>
#include <cstring>
#include <string>

#include "document/hostlayout.h"
#include "services/hostservice.h"

namespace fxhost {
namespace {

// Exposes the active host to callers as C functions that take and return machine words. A call is
// first noted, through Note, NoteRecord or NoteFrame, and then carried out on the host or its
// current document, so a recording host also shows the calls it refuses. Record services find
// their data by a tag and a key the caller points at, while the frame services work on the address
// FX_LoadTGF returned. The table at the end pairs the service names with their functions for
// lookup.
Host& ActiveHost() { return *Host::Active(); }

// Only the low 32 bits count, so a word of 0xFFFFFFFF is shown as -1 and one of 0xFFFF as 65535.
std::string Signed(fxword word) { return std::to_string(std::int32_t(std::uint32_t(word))); }

std::string QuotedTag(std::uint32_t tag) {
    std::string text = "'";
    // The highest byte comes first, so 0x41424344 reads 'ABCD'.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((tag >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? std::string(1, c) : "\\x" + std::to_string(std::uint8_t(c));
    }
    return text + "'";
}

// Notes a record call: the tag as four characters and the key's item and incidence.
RecordKey NoteRecord(const char* service, std::initializer_list<fxword> arguments) {
    // Callers must pass the tag first and the key's address second. The key is copied out even
    // when nothing is recorded, because the services act on the returned copy.
    const std::uint32_t tag = std::uint32_t(arguments.begin()[0]);
    const RecordKey key = RecordKey::From(reinterpret_cast<const void*>(arguments.begin()[1]));
    if (!ActiveHost().Recording()) return key;
    ServiceCall call;
    call.service = service;
    call.tag = tag;
    // Entry details are keyed by a 32-bit entry number and an incidence after it.
    const bool entryDetail = IsEntryDetailTag(tag);
    // The item is key.Item() for both kinds of key; only the text shows the entry number of an
    // entry detail.
    call.item = key.Item();
    call.incidence = entryDetail ? EntryDetailIncidence(key) : key.Incidence();
    const std::string number =
        entryDetail ? std::to_string(EntryDetailNumber(key)) : std::to_string(key.Item());
    call.text =
        std::string(service) + " " + QuotedTag(tag) + " " + number + " " + std::to_string(call.incidence);
    call.arguments = arguments;
    ActiveHost().Record(std::move(call));
    return key;
}

template <class T>
T* Pointer(fxword word) {
    // A word of 0 gives a null pointer, which several services read as an argument left out.
    return reinterpret_cast<T*>(word);
}

}  // namespace

void RecordNote(const char* service, std::initializer_list<fxword> arguments,
                std::initializer_list<fxword> shown) {
    ServiceCall call;
    call.service = service;
    call.text = service;
    // The text lists only the shown words, while the call's arguments keep the full list, version
    // included.
    for (fxword word : shown) call.text += " " + Signed(word);
    call.arguments = arguments;
    ActiveHost().Record(std::move(call));
}

}  // namespace fxhost

using namespace fxhost;

FX_HOST_SERVICE FX_LoadEData(fxword tag, fxword key, fxword buffer, fxword size, fxword version) {
    const RecordKey recordKey = NoteRecord("FX_LoadEData", {tag, key, buffer, size, version});
    Host& host = ActiveHost();
    const RecordBytes* record = host.Current().Find(std::uint32_t(tag), recordKey);
    // A staff as it applies at an entry is the staff's own record unless the document holds
    // one for that very place.
    if (!record && tag == CurrentStaffSpecTag)
        record = host.Current().Find(staff_record::Tag, RecordKey::Of(recordKey.Item()));
    // The refusal is looked up under the tag asked for, even when the bytes come from the staff's
    // own record.
    if (!record || host.LoadRefused(std::uint32_t(tag), recordKey.Item())) return 0;
    // Here size is an address: it holds the buffer's capacity on entry and the delivered byte
    // count on return. FX_SaveEData and FX_CreateEData take the byte count itself.
    auto* sizeValue = Pointer<std::int32_t>(size);
    // Without a buffer the call only reports the record's size, so a caller can ask first,
    // allocate, and call again.
    if (!buffer) {
        if (sizeValue) *sizeValue = std::int32_t(record->size());
        return 1;
    }
    // Never more than the caller's capacity; the size tells how much was delivered.
    const std::size_t delivered =
        std::min<std::size_t>(record->size(), sizeValue ? std::max(*sizeValue, 0) : 0);
    if (delivered > 0)
        std::memcpy(Pointer<void>(buffer), record->data(), delivered);  // an empty record has no bytes
    // A 10-byte record and a capacity of 4 give 4 bytes and a size of 4, still with result 1. A
    // missing or negative size counts as capacity 0 and delivers nothing.
    if (sizeValue) *sizeValue = std::int32_t(delivered);
    return 1;
}

FX_HOST_SERVICE FX_SaveEData(fxword tag, fxword key, fxword buffer, fxword size, fxword version) {
    const RecordKey recordKey = NoteRecord("FX_SaveEData", {tag, key, buffer, size, version});
    Host& host = ActiveHost();
    // The count is cut to 32 bits and read as signed, so 0xFFFFFFFF becomes -1 and is refused
    // below, while 0 passes.
    const std::int32_t bytes = std::int32_t(std::uint32_t(size));
    if (!buffer || bytes < 0 || host.SaveRefused(std::uint32_t(tag), recordKey.Item())) return 0;
    const auto* data = Pointer<const std::uint8_t>(buffer);
    host.Current().Store(std::uint32_t(tag), recordKey, data, std::size_t(bytes));
    return 1;
}

FX_HOST_SERVICE FX_CreateEData(fxword tag, fxword key, fxword buffer, fxword size, fxword version) {
    RecordKey recordKey = NoteRecord("FX_CreateEData", {tag, key, buffer, size, version});
    Host& host = ActiveHost();
    Document& document = host.Current();
    const std::int32_t bytes = std::int32_t(std::uint32_t(size));
    // The refusal test sees the key as the caller gave it, before any open part is filled in.
    if (!buffer || bytes < 0 || host.SaveRefused(std::uint32_t(tag), recordKey.Item())) return 0;
    if (IsEntryDetailTag(std::uint32_t(tag))) {
        // An entry detail keeps its entry number; an open incidence (bytes 4-5) takes the next
        // of that entry.
        if (EntryDetailIncidence(recordKey) == -1)
            SetEntryDetailIncidence(recordKey, document.NextEntryDetailIncidence(
                                                   std::uint32_t(tag), EntryDetailNumber(recordKey)));
    } else {
        // An open item number takes the next free one; an open incidence the next of its item.
        if (recordKey.Item() == NewItemKey)
            recordKey.SetItem(std::uint16_t(document.LastItem(std::uint32_t(tag)) + 1));
        // Must follow the item step, because the next incidence is looked up under the item just
        // chosen. If LastItem gives 7, an open item becomes 8 and the incidence is asked for item
        // 8.
        if (recordKey.Incidence() == -1)
            recordKey.SetIncidence(document.NextIncidence(std::uint32_t(tag), recordKey.Item()));
    }
    const auto* data = Pointer<const std::uint8_t>(buffer);
    document.Store(std::uint32_t(tag), recordKey, data, std::size_t(bytes));
    // The completed key goes back into the caller's memory, which is how the caller learns the
    // item and incidence it got. The key must therefore point at writable memory.
    recordKey.CopyTo(Pointer<void>(key));
    return 1;
}

FX_HOST_SERVICE FX_DeleteEData(fxword tag, fxword key, fxword version) {
    const RecordKey recordKey = NoteRecord("FX_DeleteEData", {tag, key, version});
    Document& document = ActiveHost().Current();
    // The host keeps an entry's details without gaps: the later incidences move down.
    if (IsEntryDetailTag(std::uint32_t(tag)))
        return document.EraseEntryDetail(std::uint32_t(tag), recordKey) ? 1 : 0;
    return document.Erase(std::uint32_t(tag), recordKey) ? 1 : 0;
}

FX_HOST_SERVICE FX_NextEData(fxword tag, fxword key, fxword buffer, fxword size, fxword version) {
    const RecordKey recordKey = NoteRecord("FX_NextEData", {tag, key, buffer, size, version});
    // Only the key moves; the buffer and size are noted but not filled. A caller can pass the same
    // key again and again until the result is 0, which leaves the key as it was.
    auto next = ActiveHost().Current().Next(std::uint32_t(tag), recordKey);
    if (!next) return 0;
    next->CopyTo(Pointer<void>(key));
    return 1;
}

FX_HOST_SERVICE FX_PreviousEData(fxword tag, fxword key, fxword buffer, fxword size, fxword version) {
    const RecordKey recordKey = NoteRecord("FX_PreviousEData", {tag, key, buffer, size, version});
    // The same contract in the other direction: the key is overwritten only when there is an
    // earlier record.
    auto previous = ActiveHost().Current().Previous(std::uint32_t(tag), recordKey);
    if (!previous) return 0;
    previous->CopyTo(Pointer<void>(key));
    return 1;
}

FX_HOST_SERVICE FX_GetCurrentEnigmaDocument(fxword version) {
    Note("FX_GetCurrentEnigmaDocument", {version}, {});
    return fxword(ActiveHost().CurrentNumber());
}

FX_HOST_SERVICE FX_SetCurrentEnigmaDocument(fxword number, fxword version) {
    Note("FX_SetCurrentEnigmaDocument", {number, version}, {number});
    // Later record calls act on the document chosen here, but a frame already lent is still stored
    // to the document it was taken from.
    return ActiveHost().SetCurrent(std::int16_t(number)) ? 1 : 0;
}

FX_HOST_SERVICE FX_GetNextEnigmaDocument(fxword number, fxword version) {
    Note("FX_GetNextEnigmaDocument", {number, version}, {number});
    return fxword(ActiveHost().NextDocument(std::int16_t(number)));
}

FX_HOST_SERVICE FX_GetCurERegions(fxword count, fxword selection, fxword whole, fxword version) {
    Note("FX_GetCurERegions", {count, selection, whole, version}, {});
    Document& document = ActiveHost().Current();
    // Each of the three addresses may be 0 and is then skipped. The count is fixed at 1 region.
    if (auto* regions = Pointer<std::int32_t>(count)) *regions = 1;
    if (auto* current = Pointer<EREGION>(selection)) *current = document.selection;
    if (auto* all = Pointer<EREGION>(whole)) *all = document.WholeDocument();
    return 1;
}

FX_HOST_SERVICE FX_SetCurERegion(fxword region, fxword version) {
    Note("FX_SetCurERegion", {region, version}, {});
    if (!region) return 0;
    // The region is copied into the document, so the caller's struct need not outlive the call.
    // FX_GetCurERegions hands it back as the selection.
    ActiveHost().Current().selection = *Pointer<const EREGION>(region);
    return 1;
}

FX_HOST_SERVICE FX_SlotToInst(fxword slot, fxword context, fxword version) {
    Note("FX_SlotToInst", {slot, context, version}, {slot, context});
    // A result of 0 is what LendFrame takes as no staff in that slot. The context is only noted.
    return fxword(ActiveHost().Current().StaffAt(std::int16_t(slot)));
}

FX_HOST_SERVICE FX_InstToSlot(fxword staff, fxword context, fxword version) {
    Note("FX_InstToSlot", {staff, context, version}, {staff, context});
    return fxword(ActiveHost().Current().SlotOf(std::int16_t(staff)));
}

FX_HOST_SERVICE FX_ExecuteMenuItem(fxword item, fxword version) {
    Note("FX_ExecuteMenuItem", {item, version}, {item});
    return ActiveHost().ExecuteMenuItem(std::int32_t(std::uint32_t(item))) ? 1 : 0;
}

FX_HOST_SERVICE FX_AlertMessage(fxword window, fxword style, fxword caption, fxword text, fxword version) {
    Note("FX_AlertMessage", {window, style, caption, text, version}, {});
    const char* captionText = Pointer<const char>(caption);
    const char* messageText = Pointer<const char>(text);
    // A null caption or text is recorded as an empty one, and the result is 1 whatever the style.
    ActiveHost().RecordAlert(
        {captionText ? captionText : "", messageText ? messageText : "", std::uint32_t(style), true});
    return 1;
}

FX_HOST_SERVICE FX_GetMaxLayers(fxword version) {
    Note("FX_GetMaxLayers", {version}, {});
    return fxword(ActiveHost().MaxLayers());
}

FX_HOST_SERVICE FX_LoadTGF(fxword loadArgument, fxword slot, fxword measure, fxword layer, fxword flag,
                           fxword version) {
    Note("FX_LoadTGF", {loadArgument, slot, measure, layer, flag, version},
         {loadArgument, slot, measure, layer, flag});
    // The result is the lent frame's address, or 0 when LendFrame refuses. The host owns the frame
    // until FX_FreeTGF, so the caller must neither free it by other means nor use it afterwards.
    // The flag is only noted.
    return reinterpret_cast<fxword>(ActiveHost().LendFrame(std::uint16_t(loadArgument), std::int16_t(slot),
                                                           std::int16_t(measure), std::int16_t(layer)));
}

namespace {
// Notes a frame call, showing the frame's staff, measure and layer (or "unknown").
EXTGF2005a* NoteFrame(const char* service, std::initializer_list<fxword> arguments,
                      std::initializer_list<fxword> shown = {}) {
    auto* frame = Pointer<EXTGF2005a>(arguments.begin()[0]);
    if (!ActiveHost().Recording()) return frame;
    ServiceCall call;
    call.service = service;
    call.text = service;
    // Only the address is looked up, so an unknown frame is not read here.
    if (const auto* place = ActiveHost().FramePlace(frame))
        for (int value : *place) call.text += " " + std::to_string(value);
    else
        call.text += " unknown";
    for (fxword word : shown) call.text += " " + Signed(word);
    call.arguments = arguments;
    ActiveHost().Record(std::move(call));
    return frame;
}
}  // namespace

FX_HOST_SERVICE FX_SaveTGF(fxword frame, fxword version) {
    return ActiveHost().StoreFrame(NoteFrame("FX_SaveTGF", {frame, version})) ? 1 : 0;
}

FX_HOST_SERVICE FX_FreeTGF(fxword frame, fxword version) {
    // The note is made while the argument is worked out, before the loan ends, so the trace can
    // still show the frame's place.
    return ActiveHost().TakeBackFrame(NoteFrame("FX_FreeTGF", {frame, version})) ? 1 : 0;
}

FX_HOST_SERVICE FX_InsertEXENTRY(fxword frame, fxword index, fxword count, fxword version) {
    EXTGF2005a* lent = NoteFrame("FX_InsertEXENTRY", {frame, index, count, version}, {index, count});
    // Only the low 16 bits count, read as signed: an index word of 0xFFFF becomes -1 and is
    // refused. After a success the caller must fetch the entries pointer from the frame again, as
    // the array may have moved.
    return ActiveHost().InsertEntries(lent, std::int16_t(index), std::int16_t(count)) ? 1 : 0;
}

FX_HOST_SERVICE FX_DeleteEXENTRY(fxword frame, fxword index, fxword count, fxword version) {
    EXTGF2005a* lent = NoteFrame("FX_DeleteEXENTRY", {frame, index, count, version}, {index, count});
    // Entries behind the removed ones move down, so indexes the caller kept past that point no
    // longer fit.
    return ActiveHost().DeleteEntries(lent, std::int16_t(index), std::int16_t(count)) ? 1 : 0;
}

FX_HOST_SERVICE FX_ReduceEntries(fxword frame, fxword version) {
    NoteFrame("FX_ReduceEntries", {frame, version});
    return 1;
}

// The frame's duration: where its last entry ends.
FX_HOST_SERVICE FX_GetTGFDuration(fxword frame, fxword version) {
    const EXTGF2005a* lent = NoteFrame("FX_GetTGFDuration", {frame, version});
    // The loan is checked first, because the count of an unknown address must not be read. An
    // empty frame lasts 0.
    if (!ActiveHost().FramePlace(lent) || lent->entryCount <= 0) return 0;
    // Takes the entries to lie in order of position. Durations of 512, 512, 1024 and 2048 one
    // after another put the last entry at 2048, so the result is 4096.
    const EXENTRY& last = lent->entries[lent->entryCount - 1];
    return fxword(std::int32_t(last.position) + std::int32_t(last.duration));
}

FX_HOST_SERVICE FX_GetShowLayer(fxword layer, fxword version) {
    Note("FX_GetShowLayer", {layer, version}, {layer});
    return ActiveHost().Current().LayerShown(std::int16_t(layer)) ? 1 : 0;
}

FX_HOST_SERVICE FX_StartFinaleEdit(fxword window, fxword version) {
    Note("FX_StartFinaleEdit", {window, version}, {});
    // The flag separates an ordinary edit (false) from a mass edit (true); the closing services
    // pass the same value for their kind.
    ActiveHost().OpenEdit(false);
    return 1;
}

FX_HOST_SERVICE FX_EndFinaleEdit(fxword version) {
    Note("FX_EndFinaleEdit", {version}, {});
    ActiveHost().CloseEdit(false);
    return 1;
}

FX_HOST_SERVICE FX_CancelFinaleEdit(fxword version) {
    Note("FX_CancelFinaleEdit", {version}, {});
    ActiveHost().CloseEdit(false);
    return 1;
}

FX_HOST_SERVICE FX_StartMassEdit(fxword window, fxword region, fxword version) {
    Note("FX_StartMassEdit", {window, region, version}, {});
    ActiveHost().OpenEdit(true);
    return 1;
}

FX_HOST_SERVICE FX_EndMassEdit(fxword window, fxword commit, fxword version) {
    Note("FX_EndMassEdit", {window, commit, version}, {commit});
    ActiveHost().CloseEdit(true);
    return 1;
}

FX_HOST_SERVICE FX_ShowHideDlgItem(fxword dialog, fxword item, fxword show, fxword version) {
    Note("FX_ShowHideDlgItem", {dialog, item, show, version}, {item, show});
    return 1;
}

// Writes the font's name into the caller's 256-byte buffer, cut to fit and always ended with a
// NUL within it.
FX_HOST_SERVICE FX_FontNumToName(fxword number, fxword buffer, fxword version) {
    Note("FX_FontNumToName", {number, buffer, version}, {number});
    const std::string* name = ActiveHost().Current().FontName(std::int16_t(number));
    if (!name || !buffer) return 0;
    constexpr std::size_t BufferSize = 256;
    // One byte is kept for the NUL: a 300-character name yields 255 characters and the NUL at
    // index 255.
    const std::size_t copied = std::min(name->size(), BufferSize - 1);
    std::memcpy(Pointer<char>(buffer), name->data(), copied);
    Pointer<char>(buffer)[copied] = '\0';
    return 1;
}

FX_HOST_SERVICE FX_FontNameToNum(fxword name, fxword version) {
    Note("FX_FontNameToNum", {name, version}, {});
    const char* text = Pointer<const char>(name);
    // A null name gives -1, which travels as a word with all bits set, so callers must read the
    // result as signed.
    return text ? fxword(std::intptr_t(ActiveHost().Current().FontNumber(text))) : fxword(std::intptr_t(-1));
}

FX_HOST_SERVICE FX_GetPartName(fxword part, fxword version) {
    Note("FX_GetPartName", {part, version}, {part});
    // Static, so the address stays good after the return. Whatever part is asked for, the caller
    // gets this same array and must not free it.
    static const char score[] = "Score";
    return reinterpret_cast<fxword>(score);
}

// Lays the current document out again from the page on. The host's layout is the same with
// either flag; the trace shows it.
FX_HOST_SERVICE FX_UpdateLayout(fxword page, fxword flag, fxword version) {
    Note("FX_UpdateLayout", {page, flag, version}, {page, flag});
    LayOutPages(ActiveHost().Current(), static_cast<std::int16_t>(page));
    return 1;
}

namespace fxhost {

// The name is written once for both the text and the function, so the two cannot drift apart. The
// cast through void (*)() drops the signature, so whoever looks a service up must cast it back to
// its true type before calling it.
#define FX_HOST_ENTRY(name) \
    { #name, reinterpret_cast < FARPROC>(reinterpret_cast <void (*)()>(&::name)) }
// The extern is needed because a const object at namespace scope is otherwise local to its file. A
// service left out of this list cannot be found through it.
extern const std::pair<const char*, FARPROC> hostServices[] = {
    FX_HOST_ENTRY(FX_LoadEData),
    FX_HOST_ENTRY(FX_SaveEData),
    FX_HOST_ENTRY(FX_CreateEData),
    FX_HOST_ENTRY(FX_DeleteEData),
    FX_HOST_ENTRY(FX_NextEData),
    FX_HOST_ENTRY(FX_PreviousEData),
    FX_HOST_ENTRY(FX_GetCurrentEnigmaDocument),
    FX_HOST_ENTRY(FX_SetCurrentEnigmaDocument),
    FX_HOST_ENTRY(FX_GetNextEnigmaDocument),
    FX_HOST_ENTRY(FX_GetCurERegions),
    FX_HOST_ENTRY(FX_SetCurERegion),
    FX_HOST_ENTRY(FX_SlotToInst),
    FX_HOST_ENTRY(FX_InstToSlot),
    FX_HOST_ENTRY(FX_ExecuteMenuItem),
    FX_HOST_ENTRY(FX_AlertMessage),
    FX_HOST_ENTRY(FX_GetMaxLayers),
    FX_HOST_ENTRY(FX_LoadTGF),
    FX_HOST_ENTRY(FX_SaveTGF),
    FX_HOST_ENTRY(FX_FreeTGF),
    FX_HOST_ENTRY(FX_InsertEXENTRY),
    FX_HOST_ENTRY(FX_DeleteEXENTRY),
    FX_HOST_ENTRY(FX_ReduceEntries),
    FX_HOST_ENTRY(FX_GetTGFDuration),
    FX_HOST_ENTRY(FX_GetShowLayer),
    FX_HOST_ENTRY(FX_StartFinaleEdit),
    FX_HOST_ENTRY(FX_EndFinaleEdit),
    FX_HOST_ENTRY(FX_CancelFinaleEdit),
    FX_HOST_ENTRY(FX_StartMassEdit),
    FX_HOST_ENTRY(FX_EndMassEdit),
    FX_HOST_ENTRY(FX_ShowHideDlgItem),
    FX_HOST_ENTRY(FX_GetPartName),
    FX_HOST_ENTRY(FX_FontNumToName),
    FX_HOST_ENTRY(FX_FontNameToNum),
    FX_HOST_ENTRY(FX_UpdateLayout),
};
#undef FX_HOST_ENTRY
// Taken from the array, so it follows when an entry is added or removed. An extern declaration
// without a bound would not tell other files the length.
extern const std::size_t hostServiceCount = std::size(hostServices);

}  // namespace fxhost
