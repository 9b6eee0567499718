// A fresh substitute host for each test, installed in the test's own process, with the
// binding's lookups and counters back at their starting values.
#pragma once

#include <gtest/gtest.h>

#include "pdk/finalepdk.h"
#include "services/host.h"

class HostTest : public ::testing::Test {
protected:
    HostTest();
    ~HostTest() override;

    // Opens a generated document and makes it current.
    fxhost::Document& UseDocument(int measures, int staves = 1);
    // Measure numbers of the saves of one tag, in order.
    std::vector<int> SavedItems(std::uint32_t tag) const;

    fxhost::Host host;
};

// Turns a four-character tag into its quoted trace form, 'SOMS'.
std::string QuotedTag(std::uint32_t tag);

// A test's own function as a service address the host can offer.
template <class Function>
FARPROC AsProc(Function* function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

// Fields of packed entry records, read by value: assertions bind references, which a field at a
// misaligned address cannot take.
inline std::uint32_t FlagsOf(const EXENTRY& entry) { return entry.flags; }
inline std::int32_t NumberOf(const EXENTRY& entry) { return entry.entryNumber; }
inline std::int16_t NoteCountOf(const EXENTRY& entry) { return entry.noteCount; }

// Names each row of a table of cases by its `name` field.
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& row) const {
        return row.param.name;
    }
};
