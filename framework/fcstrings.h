// The framework's string type, the collection of strings, and the font information that the
// Enigma text tags of a string set.
#pragma once

#include <cstdint>

#include "framework/fcbase.h"
#include "framework/fccollections.h"

// A plain collection of FCString objects, which it owns: they are destroyed with it.
class FCStrings : public __FCCollection {
public:
    const char* ClassName() const override { return "FCStrings"; }
};

// The font that the tags of a text leave in force: name, size and effects.
class FCFontInfo : public __FCBase {
public:
    // NUL-terminated; empty when no font tag applied.
    char name[256] = {};
    std::int16_t size = 12;
    std::int16_t effects = 0;
};

// Text held as 16-bit characters; 8-bit text is widened byte by byte with sign extension
// (0x41 gives 0x0041, 0xE9 gives 0xFFE9) and GetCString gives back the low 8 bits of each.
//
// The string owns both of its arrays, `units` and `cstring`, and frees them when it is
// destroyed; raw new[] arrays fit here because the design fixes that ownership and the fields.
// The creating operations (CreateEnigmaStrings, CreateEnigmaComponents, CreateLastFontInfo)
// hand a new object to the caller, who owns it. Copying is disabled: a copy would share the
// arrays.
//
// The Enigma text tags as read here: a tag starts at a caret not followed by a second caret
// and runs to the first ")" after it, or to the end of the text. Outside a tag "^^" stands for
// one caret. Inside a tag ",", "(" and ")" end words: the command, then its arguments.
class FCString : public __FCBase {
public:
    FCString();
    FCString(const FCString&) = delete;
    FCString& operator=(const FCString&) = delete;
    ~FCString() override;

    // Replaces the content; null counts as the empty text. The empty text frees the buffer.
    // The 8-bit copy of an earlier GetCString is left alone.
    void SetCString(const char* text);
    // Builds a fresh NUL-terminated 8-bit copy and returns it. The pointer stays valid until
    // the next call on this string or its destruction; later changes do not reach it.
    const char* GetCString();
    void Append(std::uint16_t ch);
    // 0 for an index outside 0 to length - 1.
    std::uint16_t GetItemAt(int index) const;
    // The decimal number at `start` in the 8-bit copy, read like atoi: white space skipped, an
    // optional sign, the digits up to the first other character, 0 when there is none. 0 for a
    // start below 0 or beyond length. "Font7" from 4 gives 7; "  -12x" from 0 gives -12.
    // Digits beyond the 32-bit range wrap around rather than saturate.
    std::int32_t GetInt(int start);
    bool IsCharacter(int index, std::uint16_t ch) const;
    // True when the character at `index` is one of the set's. Set bytes are read as signed
    // 8-bit values, so only 0x01 to 0x7F can match: "\xE9" never matches, not even the 0xFFE9
    // that the same byte became here.
    bool IsCharacter(int index, const char* set) const;
    // Compares the 8-bit copy with the text, each up to its first NUL; false for null.
    bool Equals(const char* text);
    // True when the 8-bit copy begins with the prefix's bytes; the empty prefix always does,
    // a null one never.
    bool StartsWith(const char* prefix);

    // Removes every tag in place and keeps one caret of each "^^"; true when a tag was found.
    // "^font(Arial,0)Hello ^^ world" becomes "Hello ^ world". The buffer stays as it is.
    bool TrimEnigmaTags();
    // One new string per tag, caret and closing ")" included, in text order; empty when the
    // text has no tag. "x^size(10)y^^z^nfx(1)" gives "^size(10)" and "^nfx(1)".
    FCStrings* CreateEnigmaStrings() const;
    // The words of one tag as CreateEnigmaStrings gives it: "^font(Times New Roman,0)" gives
    // "font", "Times New Roman", "0". Separators in a row give no empty word. Null when the
    // string does not start with a caret or has fewer than two characters.
    FCStrings* CreateEnigmaComponents() const;
    // The font name, size and effects that the tags "font"/"fontMus"/"fontTxt", "size" and
    // "nfx" set, the last of each kind winning; commands are matched case included. A font
    // given as "Font" plus a number is named by the host; one the host does not know leaves
    // the name as it was.
    FCFontInfo* CreateLastFontInfo() const;

    // Makes room for more than `count` characters: when the capacity is not already above it,
    // the buffer grows to the smallest multiple of 10 above it (0 and 9 give 10, 10 gives 20),
    // keeping the characters held.
    void _ExpandStorageIfNecessary(int count);

    std::int32_t length;
    // 0 or a multiple of 10; above length whenever there is a buffer.
    std::int32_t capacity;
    // The characters, without terminator; null when there is no buffer.
    std::uint16_t* units;
    // The copy GetCString built last; null until then.
    char* cstring;
};
