#pragma once

#include "platform/rtl/Exception.h"

namespace platform::cadkit {

// Base of the kit's errors.
class ECadError : public platform::rtl::Exception
{
public:
    using Exception::Exception;
};

// A damaged drawing: truncated, a group code or number that is no number, no end of file,
// a value longer than the kit reads. The message names the line or byte offset.
class ECadFormatError : public ECadError
{
public:
    using ECadError::ECadError;
};

// A drawing format the kit cannot read (DWG, CGM).
class ECadUnsupportedFormat : public ECadError
{
public:
    using ECadError::ECadError;
};

// A walk that would hand out more entities than the kit allows.
class ECadLimit : public ECadError
{
public:
    using ECadError::ECadError;
};

// The bounds that keep drawings from other people from exhausting memory or time.
namespace limits {
// Longest value of one group, in bytes.
constexpr int MaxValueLength = 256 * 1024;
// Coordinates, scales and radii beyond this magnitude skip their entity.
constexpr double MaxMagnitude = 1e15;
// An insert whose transformation (with its parents') reaches beyond this is skipped.
constexpr double MaxTransformMagnitude = 1e30;
// Inserts nested deeper than this are skipped.
constexpr int MaxInsertDepth = 100;
// Entities one walk hands out at most (every cell of a multiple insert counts).
constexpr long long MaxWalkEntities = 5'000'000;
// Pictures larger than this are not decoded.
constexpr long long MaxPicturePixels = 100'000'000;
} // namespace limits

} // namespace platform::cadkit
