#pragma once

#include "platform/rtl/Exception.h"

namespace plan {

// How deep shapes may be read inside shapes (groups, containers, wall sets hold their
// children in their own records); real plans stay far below it.
constexpr int MaxShapeNesting = 64;

// One level of shape reading on the control's counter, for the lifetime of the object. A
// damaged file whose records nest without end raises EReadError here instead of exhausting
// the stack.
class TShapeReadNesting
{
public:
    explicit TShapeReadNesting(int &depth)
        : FDepth(depth)
    {
        if (FDepth >= MaxShapeNesting)
            throw platform::rtl::EReadError(QStringLiteral("Shapes nested too deeply"));
        ++FDepth;
    }
    ~TShapeReadNesting() { --FDepth; }
    TShapeReadNesting(const TShapeReadNesting &) = delete;
    TShapeReadNesting &operator=(const TShapeReadNesting &) = delete;

private:
    int &FDepth;
};

} // namespace plan
