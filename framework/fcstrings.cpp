// The framework's string type: storage, 8-bit conversion, comparisons and the Enigma text tags.
#include "framework/fcstrings.h"

#include <cstring>

#include "pdk/finalepdk.h"

namespace {

// Keeps text as 16-bit units in a growable array, with a separately allocated 8-bit copy beside
// it, and reads Enigma tags out of the units. Equals, StartsWith and GetInt work on the 8-bit
// copy, which GetCString rebuilds at every call, so each of them can invalidate a pointer handed
// out earlier. Font lookup is a chain: the text is split into tags, each tag into words, and the
// words update one FCFontInfo in text order. TrimEnigmaTags and CreateEnigmaStrings follow the
// same caret rules, so a change to one belongs in the other.
constexpr std::uint16_t Caret = '^';
constexpr std::uint16_t OpenParen = '(';
constexpr std::uint16_t CloseParen = ')';
constexpr std::uint16_t Comma = ',';

// The host's font-name buffer, and so the most a name can hold with its NUL.
constexpr std::size_t FontNameSize = 256;

// The step through signed char gives the same sign extension on platforms where plain char is
// unsigned.
std::uint16_t Widen(char byte) {
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<signed char>(byte)));
}

bool IsSeparator(std::uint16_t unit) { return unit == Comma || unit == OpenParen || unit == CloseParen; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Copies at most 255 characters of the source and ends the name with a NUL, whether or not the
// source has one within its first 256 bytes.
void CopyName(char (&name)[FontNameSize], const char* source) {
    std::size_t n = 0;
    while (n < FontNameSize - 1 && source[n] != '\0') ++n;
    std::memcpy(name, source, n);
    name[n] = '\0';
}

// The cast is unchecked, so the collection passed in must hold nothing but FCString objects.
FCString* StringAt(const FCStrings& strings, int index) {
    return static_cast<FCString*>(strings.GetItemAt(index));
}

}  // namespace

// The members need their initial values before SetCString runs, because its empty branch deletes
// `units`.
FCString::FCString() : length(0), capacity(0), units(nullptr), cstring(nullptr) { SetCString(""); }

FCString::~FCString() {
    delete[] units;
    delete[] cstring;
}

void FCString::_ExpandStorageIfNecessary(int count) {
    if (capacity > count) return;
    capacity = (count + 10) / 10 * 10;
    auto* grown = new std::uint16_t[static_cast<std::size_t>(capacity)];
    if (units) {
        // Copies `length` units, so `length` must still describe the old content here; SetCString
        // therefore updates it only after this call.
        std::memcpy(grown, units, static_cast<std::size_t>(length) * sizeof(std::uint16_t));
        delete[] units;
    }
    units = grown;
}

void FCString::SetCString(const char* text) {
    const std::size_t n = text ? std::strlen(text) : 0;
    if (n == 0) {
        delete[] units;
        units = nullptr;
        capacity = 0;
    } else {
        _ExpandStorageIfNecessary(static_cast<int>(n));
        for (std::size_t i = 0; i < n; ++i) units[i] = Widen(text[i]);
    }
    length = static_cast<std::int32_t>(n);
}

const char* FCString::GetCString() {
    delete[] cstring;
    const auto n = static_cast<std::size_t>(length);
    cstring = new char[n + 1];
    // The mask turns 0xFFE9 back into 0xE9. A unit such as 0x0100 becomes a NUL, which ends the
    // copy early for code that reads it as a C string.
    for (std::size_t i = 0; i < n; ++i) cstring[i] = static_cast<char>(units[i] & 0xFF);
    cstring[n] = '\0';
    return cstring;
}

void FCString::Append(std::uint16_t ch) {
    // Asking for length + 1 keeps a spare unit beyond the new one: at length 9 with capacity 10,
    // the request for 10 already grows the buffer to 20.
    _ExpandStorageIfNecessary(length + 1);
    units[length] = ch;
    ++length;
}

std::uint16_t FCString::GetItemAt(int index) const {
    if (index < 0 || index >= length) return 0;
    return units[index];
}

std::int32_t FCString::GetInt(int start) {
    // A start equal to length is allowed: it points at the terminating NUL, so no digit is read
    // and the result is 0.
    if (start < 0 || start > length) return 0;
    const char* c = GetCString() + start;
    while (IsSpace(*c)) ++c;
    const bool negative = *c == '-';
    if (*c == '-' || *c == '+') ++c;
    // Unsigned arithmetic wraps instead of overflowing.
    std::uint32_t magnitude = 0;
    for (; *c >= '0' && *c <= '9'; ++c) magnitude = magnitude * 10u + static_cast<std::uint32_t>(*c - '0');
    return static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
}

bool FCString::IsCharacter(int index, std::uint16_t ch) const {
    return index >= 0 && index < length && units[index] == ch;
}

bool FCString::IsCharacter(int index, const char* set) const {
    if (index < 0 || index >= length || !set) return false;
    const std::int32_t unit = units[index];
    for (const char* c = set; *c != '\0'; ++c) {
        if (static_cast<std::int32_t>(static_cast<signed char>(*c)) == unit) return true;
    }
    return false;
}

bool FCString::Equals(const char* text) {
    if (!text) return false;
    return std::strcmp(GetCString(), text) == 0;
}

bool FCString::StartsWith(const char* prefix) {
    if (!prefix) return false;
    const std::size_t n = std::strlen(prefix);
    // Checked first because memcmp does not stop at a NUL and would read past the end of a shorter
    // copy.
    if (static_cast<std::size_t>(length) < n) return false;
    return std::memcmp(GetCString(), prefix, n) == 0;
}

bool FCString::TrimEnigmaTags() {
    bool inTag = false;
    bool found = false;
    std::int32_t j = 0;
    for (std::int32_t i = 0; i < length;) {
        const std::uint16_t unit = units[i];
        if (inTag) {
            if (unit == CloseParen) inTag = false;
            ++i;
        } else if (unit != Caret) {
            // Writing in place works because j never passes i. In "^size(10)Hi" the H moves from
            // index 9 to index 0.
            units[j++] = unit;
            ++i;
        } else if (i + 1 < length && units[i + 1] == Caret) {
            units[j++] = Caret;
            i += 2;
        } else {
            // A caret in the last position also lands here, since it has no second caret after it;
            // it counts as a tag and is dropped.
            inTag = true;
            found = true;
            ++i;
        }
    }
    length = j;
    return found;
}

FCStrings* FCString::CreateEnigmaStrings() const {
    auto* tags = new FCStrings;
    FCString* tag = nullptr;
    for (std::int32_t i = 0; i < length;) {
        const std::uint16_t unit = units[i];
        if (tag) {
            tag->Append(unit);
            // A non-null `tag` marks being inside a tag. Clearing it loses nothing, as the
            // collection already owns the string; a tag without ")" simply keeps what was appended
            // up to the end of the text.
            if (unit == CloseParen) tag = nullptr;
            ++i;
        } else if (unit != Caret) {
            ++i;
        } else if (i + 1 < length && units[i + 1] == Caret) {
            i += 2;
        } else {
            tag = new FCString;
            tags->Add(tag);
            tag->Append(Caret);
            ++i;
        }
    }
    return tags;
}

FCStrings* FCString::CreateEnigmaComponents() const {
    if (!IsCharacter(0, Caret) || length < 2) return nullptr;
    auto* words = new FCStrings;
    FCString* word = nullptr;
    for (std::int32_t i = 1; i < length; ++i) {
        const std::uint16_t unit = units[i];
        if (IsSeparator(unit)) {
            // The next ordinary character starts a new word. Since empty words are skipped, later
            // ones move up: "^font(,0)" gives "font" and "0", and "0" then stands in the first
            // argument's place.
            word = nullptr;
            continue;
        }
        if (!word) {
            word = new FCString;
            words->Add(word);
        }
        word->Append(unit);
    }
    return words;
}

FCFontInfo* FCString::CreateLastFontInfo() const {
    auto* info = new FCFontInfo;
    FCStrings* tags = CreateEnigmaStrings();
    for (int t = 0; t < tags->count; ++t) {
        FCStrings* words = StringAt(*tags, t)->CreateEnigmaComponents();
        // A lone caret at the end of the text is a tag of one character, for which there are no
        // components and nothing to free.
        if (!words) continue;
        FCString* command = StringAt(*words, 0);
        FCString* argument = StringAt(*words, 1);
        if (command && argument) {
            if (command->Equals("font") || command->Equals("fontMus") || command->Equals("fontTxt")) {
                if (argument->StartsWith("Font")) {
                    // Skips the four letters of "Font" and reads the number after them. The cast
                    // keeps the low 16 bits, so 70000 becomes 4464.
                    const auto number = static_cast<std::int16_t>(argument->GetInt(4));
                    char buffer[FontNameSize] = {};
                    // The host fills a local buffer, so a failed lookup cannot disturb a name set
                    // by an earlier tag.
                    if (FX_FontNumToName(number, buffer, FrameworkVersion) != 0) CopyName(info->name, buffer);
                } else {
                    // The 8-bit copy belongs to `argument`, so the name must be copied out before
                    // `words` is deleted below.
                    CopyName(info->name, argument->GetCString());
                }
            } else if (command->Equals("nfx")) {
                info->effects = static_cast<std::int16_t>(argument->GetInt(0));
            } else if (command->Equals("size")) {
                info->size = static_cast<std::int16_t>(argument->GetInt(0));
            }
        }
        delete words;
    }
    delete tags;
    return info;
}
