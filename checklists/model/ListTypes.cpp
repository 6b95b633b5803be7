/*
 * Sorts column types into sets and converts three enumerations to and from the numbers they are
 * stored as. Each converter only names its highest enumerator and its own name; the two templates
 * toStored and fromStored do the checking and the shift by one. Every value out of range ends in
 * raiseUnimplemented, which throws, so a converter returns only valid results.
 */
#include "checklists/model/ListTypes.h"

#include "platform/rtl/Exception.h"

namespace checklists {

namespace {

[[noreturn]] void raiseUnimplemented(const char *operation, int64_t value)
{
    throw platform::rtl::Exception(QString::fromLatin1(operation)
        + QStringLiteral(" > Unimplemented Value: ") + QString::number(value));
}

} // namespace

bool IsBoolColumnType(TListColumnType Value)
{
    return Value == lctBoolsList || Value == lctCheckList || Value == lctRadioList
        || Value == lctBool;
}

bool IsListColumnType(TListColumnType Value)
{
    return Value == lctBoolsList || Value == lctCheckList || Value == lctRadioList;
}

bool IsEditColumnType(TListColumnType Value)
{
    return Value == lctEdit || Value == lctDate || Value == lctTime;
}

bool IsTextColumnType(TListColumnType Value)
{
    return Value == lctMain || Value == lctText;
}

TListBoolType ColumnTypeToBoolType(TListColumnType Value)
{
    return Value == lctRadioList ? btRadio : btCheck;
}

namespace {

// Stored numbers are the ordinals plus one; Last is the highest ordinal of the enumeration.
template <typename E> int32_t toStored(E Value, E Last, const char *Operation)
{
    // The enumerations passed here are unsigned, so only the upper end needs a test. lctTime has
    // ordinal 9 and is stored as 10.
    if (Value > Last)
        raiseUnimplemented(Operation, Value);
    return int32_t(Value) + 1;
}

template <typename E> E fromStored(int32_t Value, E Last, const char *Operation)
{
    // The test must come before the cast: the enumerations are eight bits wide, so a stored 257
    // would otherwise wrap to ordinal 0. With lctTime as Last, 1 to 10 pass and 0 raises.
    if (Value < 1 || Value > int32_t(Last) + 1)
        raiseUnimplemented(Operation, Value);
    return E(Value - 1);
}

} // namespace

int32_t TextAlignmentToInt(TAlignment Value)
{
    return toStored(Value, taCenter, "TextAlignmentToInt");
}

TAlignment IntToTextAlignment(int32_t Value)
{
    return fromStored(Value, taCenter, "IntToTextAlignment");
}

int32_t ListColumnSizeToInt(TListColumnSize Value)
{
    return toStored(Value, lcsMillimeter, "ListColumnSizeToInt");
}

TListColumnSize IntToListColumnSize(int32_t Value)
{
    return fromStored(Value, lcsMillimeter, "IntToListColumnSize");
}

int32_t ListColumnTypeToInt(TListColumnType Value)
{
    return toStored(Value, lctTime, "ListColumnTypeToInt");
}

TListColumnType IntToListColumnType(int32_t Value)
{
    return fromStored(Value, lctTime, "IntToListColumnType");
}

} // namespace checklists
