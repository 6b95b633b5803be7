// The plan-file record of a note pin: the common record, the notes, the end item.
#include "plan/shapes/NoteObject.h"

#include "plan/core/PlanValueStream.h"
#include "plan/core/RawVariant.h"
#include "platform/rtl/Streams.h"

#include <algorithm>

namespace plan {

namespace {

enum : std::int32_t {
    idNoteEnd = 150002,
    idNoteCount = 150003,
    idNoteStart = 150004,
    idNoteClose = 150005,
    idNoteDatum = 150006,
    idNoteText = 150007,
    idNoteUser = 150008,
};

// The smallest item that closes a note (ID, type and a 32-bit value): a count of notes is
// never taken beyond what the rest of the stream can close.
constexpr qint64 smallestNoteBytes = 10;

bool isOwnEnd(std::int32_t AId, const TRawVariant &AValue, int ShapeID)
{
    return AId == idNoteEnd && AValue.VType() != varEmpty && AValue.AsInteger() == ShapeID;
}

} // namespace

void TNoteObject::SaveToRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    TBaseShape::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, APtsCount);
    WriteRawValue(AFileStream, idNoteCount, TRawVariant::Int64(Notes.size()));
    for (qsizetype i = 0; i < Notes.size(); ++i) {
        const TNotizItem &note = Notes.at(i);
        WriteRawValue(AFileStream, idNoteStart, TRawVariant(std::int32_t(i)));
        WriteRawValue(AFileStream, idNoteDatum, TRawVariant(note.Datum));
        WriteRawValue(AFileStream, idNoteText, TRawVariant(note.Notiz));
        WriteRawValue(AFileStream, idNoteUser, TRawVariant(note.User));
        WriteRawValue(AFileStream, idNoteClose, TRawVariant(std::int32_t(i)));
    }
    WriteRawValue(AFileStream, idNoteEnd, TRawVariant(std::int32_t(ShapeID)));
}

void TNoteObject::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    FActive = false;
    TAdditionalValues &additional = AdditionalValues();
    while (!IsStreamEnd(AFileStream)) {
        std::int32_t id = -1;
        TRawVariant value;
        ReadRawValue(AFileStream, id, value, additional);
        if (isOwnEnd(id, value, ShapeID))
            return;
        if (id != idNoteCount)
            continue;
        const qint64 left = AFileStream.Size() - AFileStream.Position();
        const qint64 count = std::clamp<qint64>(value.AsInt64(), 0, left / smallestNoteBytes);
        Notes = QList<TNotizItem>(count);
        qint64 current = 0;
        while (current < count && !IsStreamEnd(AFileStream)) {
            ReadRawValue(AFileStream, id, value, additional);
            TNotizItem &note = Notes[current];
            switch (id) {
            case idNoteDatum:
                AssignRawString(id, note.Datum, id, value);
                break;
            case idNoteText:
                AssignRawString(id, note.Notiz, id, value);
                break;
            case idNoteUser:
                AssignRawString(id, note.User, id, value);
                break;
            case idNoteClose:
                ++current;
                break;
            case idNoteEnd:
                // A record with fewer notes than announced ends here, so that the shapes
                // after it are not read as its items.
                if (isOwnEnd(id, value, ShapeID))
                    return;
                ++current;
                break;
            default:
                break;
            }
        }
    }
}

} // namespace plan
