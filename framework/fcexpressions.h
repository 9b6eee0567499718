// Expressions placed in measures, the staff lists that show an expression on further staves,
// and the collection of the expressions that show in one cell.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fcbase.h"
#include "framework/fccollections.h"

class FCCell;
class FCTextExpressionDef;

// The host's staff list entry record: one staff number of the list.
struct StaffListElementRecord {
    std::int16_t staff;
};

static_assert(sizeof(StaffListElementRecord) == 2, "the staff list entry record is 2 bytes");

// One entry of a staff list, keyed by the list's number and the entry's place in it (from 0).
// The host keeps four kinds of staff list, each under its own tag; the collection that loads
// the entries gives each the tag of its kind (customTag), and an entry without one reports
// the tag of kind 0. The record lives inside the object and starts all zero.
class FCStaffListElement : public __FCInciOther {
public:
    // Which of the host's four kinds of staff list is read, named by the last two characters
    // of the tag its entries are kept under ('otDC', 'otdc', 'otIO', 'otio'). Any other value
    // reads the kind of STAFFLISTMODE_DC.
    enum STAFFLIST_MODES : int {
        STAFFLISTMODE_DC = 0,
        STAFFLISTMODE_DC_LOWERCASE = 1,
        STAFFLISTMODE_IO = 2,
        STAFFLISTMODE_IO_LOWERCASE = 3,
    };

    explicit FCStaffListElement(std::uint32_t objectVersion);

    const char* ClassName() const override { return "FCStaffListElement"; }
    // customTag when it is set, else 'otDC', the tag of STAFFLISTMODE_DC.
    std::uint32_t Tag() const override;
    std::int32_t DataSize() override { return static_cast<std::int32_t>(sizeof(StaffListElementRecord)); }
    void* Allocate() override { return &record; }
    FCStaffListElement* CreateObject(fxulong objectVersion) override;
    // Copies the source entry's 2 bytes, whatever the source's loadedSize.
    void CloneMemoryFrom(__FCBaseData* source) override;

    std::int16_t GetStaff() const { return record.staff; }

    // The tag of the entries of one kind of staff list: 'otDC', 'otdc', 'otIO', 'otio' for
    // modes 0 to 3, and 0 (no custom tag, so 'otDC') for any other value.
    static std::uint32_t GetModeTag(STAFFLIST_MODES mode);

private:
    StaffListElementRecord record{};
};

// The entries of one staff list, in list order; the collection owns them.
class FCStaffListElements : public __FCCollectionInciOther {
public:
    const char* ClassName() const override { return "FCStaffListElements"; }
    FCStaffListElement* CreateElement(fxulong elementVersion) override;

    // Chooses the kind of staff list the next loads read; any other value reads 'otDC'.
    void SetMode(FCStaffListElement::STAFFLIST_MODES mode) {
        customTag = FCStaffListElement::GetModeTag(mode);
    }
};

// The host's expression record, 24 bytes, as far as the framework reads it; the reserved
// bytes are the host's and travel through load, clone and save unchanged.
struct ExpressionRecord {
    // Item number of the expression's text expression definition.
    std::uint16_t definitionNumber;
    std::uint8_t hostReserved1[6];
    // The staff the expression is attached to.
    std::int16_t staff;
    // Bit 0x2000: the definition is not a text expression definition.
    std::uint16_t flags;
    std::uint8_t hostReserved2[2];
    // The staff list that shows the expression on further staves; 0 for none.
    std::uint16_t staffListNumber;
    std::uint8_t hostReserved3[8];
};

static_assert(sizeof(ExpressionRecord) == expression_record::Size, "the expression record is 24 bytes");
static_assert(offsetof(ExpressionRecord, staff) == expression_record::Staff &&
                  offsetof(ExpressionRecord, flags) == expression_record::Flags &&
                  offsetof(ExpressionRecord, staffListNumber) == 14,
              "expression record field offsets");

// One expression of a measure, keyed by the measure number and its place among the measure's
// expressions (from 0). The record lives inside the object and starts all zero.
// CreateTextExpressionDef hands a new definition object to the caller, who owns it.
class FCExpression : public __FCInciOther {
public:
    explicit FCExpression(std::uint32_t objectVersion);

    const char* ClassName() const override { return "FCExpression"; }
    std::uint32_t Tag() const override;
    std::int32_t DataSize() override { return static_cast<std::int32_t>(sizeof(ExpressionRecord)); }
    void* Allocate() override { return &record; }
    FCExpression* CreateObject(fxulong objectVersion) override;
    // Copies the source expression's 24 bytes, whatever the source's loadedSize.
    void CloneMemoryFrom(__FCBaseData* source) override;

    std::uint16_t GetDefinitionNumber() const { return record.definitionNumber; }
    std::int16_t GetStaff() const { return record.staff; }
    std::uint16_t GetStaffListNumber() const { return record.staffListNumber; }
    bool GetNonTextFlag() const;

    // The expression's definition, loaded by its number; null for an expression whose
    // definition is not a text expression definition. A definition that cannot be loaded
    // still comes back, holding no data.
    FCTextExpressionDef* CreateTextExpressionDef();
    // True on the expression's own staff, and on the staves its staff list of the chosen kind
    // names. Only the staff list asks the host: the own staff, or an expression without a
    // staff list, is answered at once.
    bool IsVisibleOnStaff(std::int16_t staff, FCStaffListElement::STAFFLIST_MODES mode);

private:
    ExpressionRecord record{};
};

// The expressions of one measure; the collection owns them.
class FCExpressions : public __FCCollectionInciOther {
public:
    const char* ClassName() const override { return "FCExpressions"; }
    FCExpression* CreateElement(fxulong elementVersion) override;

    // Replaces the contents by the expressions of the cell's measure that show on the cell's
    // staff (IsVisibleOnStaff with the mode), in incidence order. A null cell leaves the
    // collection empty.
    virtual void LoadAllInCell(FCCell* cell, FCStaffListElement::STAFFLIST_MODES mode,
                               fxulong elementVersion);
};
