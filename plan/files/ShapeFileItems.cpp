/*
 * Reads plan files item by item, each item an ID with a value, and finds sections by scanning for
 * an ID that carries a given number. Scans only move forward and pass over items that do not
 * match. Reading items uses one shared record of additional values, so a read of shapes is framed
 * by prepareAdditionalValues and releaseAdditionalValues.
 */
#include "plan/files/ShapeFileItems.h"

#include "plan/core/CachedFileStream.h"
#include "plan/document/ZokCad.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"

#include <QtEndian>

namespace plan::shapefile {

using platform::rtl::TStream;

TItem readItem(TStream &AStream)
{
    TItem item;
    ReadRawValue(AStream, item.id, item.value, AdditionalValues());
    return item;
}

bool carries(const TRawVariant &AValue, std::int64_t AExpected)
{
    if (AValue.VType() == varEmpty || AValue.IsText())
        return false;
    // A value that cannot be converted counts as no match, so a scan goes on past it.
    try {
        return AValue.AsInt64() == AExpected;
    } catch (const platform::rtl::Exception &) {
        return false;
    }
}

bool scanFor(TStream &AStream, std::int32_t AId, std::int64_t AValue, std::int32_t AStopId)
{
    while (!IsStreamEnd(AStream)) {
        const TItem item = readItem(AStream);
        // The stream now stands just behind the match. For idShapesStart, ImportNewFromStream
        // looks for -1 to find the section and for 0, 1, 2 to find its records.
        if (item.id == AId && carries(item.value, AValue))
            return true;
        if (AStopId != 0 && item.id == AStopId && carries(item.value, -1))
            return false;
    }
    return false;
}

bool startsWithPlanMagic(TStream &AStream)
{
    // The item's ID, its type word and the first four bytes of its value.
    const std::int64_t start = AStream.Position();
    unsigned char head[10] = {};
    const std::int64_t got = AStream.Read(head, sizeof head);
    // Put back before the length check, so a short stream is left as it was too.
    AStream.SetPosition(start);
    if (got != std::int64_t(sizeof head))
        return false;
    // The value starts after four bytes of ID and two of type, at offset 6.
    return qFromLittleEndian<std::int32_t>(head + 6) == PlanMagic;
}

std::unique_ptr<TStream> openForReading(
    const TZokCad &ACad, const QString &AFileName, int ACacheSize)
{
    if (ACad.IOBuffering & ciooBufferedRead)
        return std::make_unique<TReadOnlyCachedFileStream>(AFileName, ACacheSize);
    return std::make_unique<platform::rtl::TFileStream>(
        AFileName, platform::rtl::TFileMode::fmOpenRead);
}

void prepareAdditionalValues(const TZokCad &ACad)
{
    CreateAdditionalValues();
    TAdditionalValues &additional = AdditionalValues();
    additional._point = TPoint();
    additional._rect = platform::canvas::TRect {};
    additional._pen = ACad.FDefaultShapePen;
    additional._brush.Color = ACad.FDefaultShapeBrush.Color;
    additional._brush.Style = ACad.FDefaultShapeBrush.Style;
}

void releaseAdditionalValues()
{
    // Also runs after a failed read, so it does not rely on a completed preparation.
    CreateAdditionalValues();
    AdditionalValues()._ptArray.clear();
}

} // namespace plan::shapefile
