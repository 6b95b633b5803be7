// The plan's value stream: items of ID, type code and value read one after the other, each
// handed to every assign routine, the picture ones included.
#include "../FuzzSupport.h"

#include "plan/core/ComponentText.h"
#include "plan/core/PlanGraphics.h"
#include "plan/core/PlanValueStream.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"

#include <exception>

using namespace platform::rtl;
using namespace plan;

namespace {

// The fixed underlying type makes every value from 0 to 255 valid for the enum, so a number
// without a named enumerator can be stored in it.
enum class TByteEnum : std::uint8_t { First };

// The item's id is passed in both id places of each call, so a comparison of the two cannot turn
// the assignment away.
void assignAll(std::int32_t id, const TRawVariant &value)
{
    std::int32_t integer = 0;
    std::int16_t small = 0;
    float single = 0;
    double real = 0;
    bool flag = false;
    platform::canvas::TColor color = 0;
    QString text;
    TByteEnum ordinal = TByteEnum::First;
    // A value of another kind than the target raises the variant's cast error.
    const auto scalar = [](auto assign) {
        // Each assignment runs in its own try, so a value that fits one target and not the others
        // still reaches all of them.
        try {
            assign();
        } catch (const std::exception &) {
        }
    };
    scalar([&] { AssignRawInteger(id, integer, id, value); });
    scalar([&] { AssignRawSmallInt(id, small, id, value); });
    scalar([&] { AssignRawSingle(id, single, id, value); });
    scalar([&] { AssignRawDouble(id, real, id, value); });
    scalar([&] { AssignRawBoolean(id, flag, id, value); });
    scalar([&] { AssignRawColor(id, color, id, value); });
    scalar([&] { AssignRawString(id, text, id, value); });
    scalar([&] { AssignRawEnum(id, ordinal, id, value); });

    // The calls from here to the integer list take no value, only the id and the target. They run
    // outside the scalar wrapper, so an exception from one of them is not swallowed and ends the
    // run.
    TPoint point;
    platform::canvas::TRect rect;
    platform::canvas::TBrush brush;
    platform::canvas::TPen pen;
    platform::canvas::TFont font;
    TMyPoint myPoint;
    TArrMyPoint points;
    TArrSchraffur hatches;
    TArrIntList integers;
    AssignRawPoint(id, point, id);
    AssignRawRect(id, rect, id);
    AssignRawBrush(id, brush, id);
    AssignRawPen(id, pen, id);
    AssignRawFont(id, font, id);
    font.Size();
    AssignRawMyPoint(id, myPoint, id);
    AssignRawPointArray(id, points, id);
    AssignRawSchraffur(id, hatches, id);
    AssignRawIntList(id, integers, id);

    std::unique_ptr<TGraphic> graphic;
    scalar([&] { AssignRawGraphic(id, graphic, id, value); });
    // Emptied so that the text form starts without the picture of the call before; the stream form
    // below gets whatever the text form left.
    graphic.reset();
    scalar([&] { AssignRawGraphicText(id, graphic, id, value); });
    AssignRawGraphicStream(id, graphic, id);
    QImage image;
    scalar([&] { AssignRawGdiPlusImage(id, image, id, value); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::StartApplication();
    // Comes before the loop, which hands AdditionalValues() to every read.
    CreateAdditionalValues();
    TMemoryStream stream(fuzzsupport::Bytes(data, size));
    // The limit of 256 items bounds the work for one input, since each item goes through all the
    // assign routines.
    for (int item = 0; item < 256 && !IsStreamEnd(stream); ++item) {
        // Set anew for each item: an id still or again -1 after the read ends the loop below.
        std::int32_t id = -1;
        TRawVariant value;
        try {
            ReadRawValue(stream, id, value, AdditionalValues());
        } catch (const Exception &) {
            // After a failed read the start of the next item is unknown, so the rest of the stream
            // is dropped.
            break;
        }
        if (id == -1)
            break;
        assignAll(id, value);
    }
    return 0;
}
