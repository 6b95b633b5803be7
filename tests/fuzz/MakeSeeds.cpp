// Writes small seed inputs for the targets of the synchronisation records, the SQLite layer,
// the plan streams, pictures and hatch files, a network connection and the last-used list,
// each made by the code's own writers, into <corpus>/<target>/:
//   make_fuzz_seeds tests/fuzz/corpus
#include "FuzzSupport.h"
#include "MemoryConnectionLink.h"

#include "checklists/model/ChecklistSchema.h"
#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"

#include "plan/core/ComponentText.h"
#include "plan/core/CompressText.h"
#include "plan/core/PlanGraphics.h"
#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedWriter.h"
#include "plan/document/ZokCad.h"
#include "plan/shapes/BaseShape.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/Wall.h"
#include "platform/canvas/ScreenDensity.h"
#include "platform/rtl/Streams.h"
#include "sync/core/Encryption.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/StreamPrimitives.h"
#include "sync/core/SyncBinaryWriter.h"
#include "sync/core/SyncValues.h"
#include "sync/register/DorvRegisterStore.h"
#include "sync/register/RegisterLists.h"
#include "sync/register/Wrapper.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QUuid>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

using namespace platform::rtl;

namespace {

// Set once by main before the first seed function runs and read by each save() call, which makes
// it the one piece of state the seed functions share. Left empty, it would turn every path into
// "/<target>/<name>" at the root of the file system.
QString Root;

// Puts one seed at Root/target/name. WriteOnly truncates, so a repeated run replaces files of the
// same name and leaves the others in the folder alone. Two seeds of one target therefore need
// different names, or the later one replaces the earlier.
void save(const char *target, const char *name, const QByteArray &bytes)
{
    const QString folder = Root + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + QLatin1String(name));
    // write() gives -1 on an error and a smaller count on a short write, so the one comparison
    // catches both. Fail does not return, so the seeds after this one are not written either.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        fuzzsupport::Fail("cannot write a seed");
}

// A walk over a record: the mode byte, the count of steps and the steps before the bytes.
QByteArray walk(
    std::uint8_t mode, std::initializer_list<std::uint8_t> steps, const QByteArray &bytes)
{
    QByteArray input;
    // The header is two single bytes, mode and count, so a list can hold at most 255 steps. Mode 4
    // with the 19 steps used in syncSeeds gives 04 13, then the 19 step bytes, then the record;
    // with no steps the record starts at the third byte.
    input.append(char(mode));
    input.append(char(steps.size()));
    for (std::uint8_t step : steps)
        input.append(char(step));
    return input + bytes;
}

// Encodes one small picture in the format asked for, so that seeds in different formats show the
// same content. The single pixel of another colour keeps the picture from being uniform.
QByteArray picture(const char *format)
{
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.setPixel(1, 1, qRgb(200, 10, 10));
    QByteArray bytes;
    // The buffer writes straight into bytes, so the encoded picture is there as soon as save()
    // returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

void syncSeeds()
{
    using namespace synchronisation;
    // Both rounds write the same values, so the record and compact files differ only by the
    // writer's flag.
    for (bool compact : { false, true }) {
        TMemoryStream stream;
        {
            // The inner scope ends the writer before stream.Data() is read, so whatever it still
            // writes when destroyed is part of the record.
            TSyncBinaryWriter writer(1.5f, &stream, compact);
            writer.AddBlock(1);
            writer.WriteInt32(42);
            writer.WriteString(QStringLiteral("Prüfung Geländer"));
            writer.WriteNullableInt32(TNullableInteger(7));
            // A nullable without a value directly after one with a value puts both forms into each
            // record.
            writer.WriteNullableInt32(TNullableInteger());
            writer.AddBlock(2);
            // Dates are day counts whose fraction is the time of day: .5 is noon and .25 is six in
            // the morning.
            writer.WriteNullableDateTime(TNullableDateTime(45000.5));
            writer.WriteNullableTimeStamp(TNullableDateTime(45000.25));
            writer.WriteGuID(
                QUuid::fromString(QStringLiteral("{8f1d2b3c-0a4e-4c5d-9e6f-7a8b9c0d1e2f}")));
            writer.AddBlock(2);
            writer.WriteBytes(QByteArray("\x01\x02\x03", 3));
            writer.WriteDouble(2.5);
            writer.WriteTimeStamp(45001.75, true);
            // Zero is the edge case beside the ordinary time stamp above.
            writer.WriteTimeStamp(0, true);
            writer.AddBlock(3);
            writer.WriteInt64(-5);
            writer.WriteBool(true);
            writer.WriteDateTime(45002);
            // The earlier blocks are followed directly by the next AddBlock; the last one has no
            // successor and is ended explicitly.
            writer.EndBlock();
        }
        const QByteArray record = stream.Data();
        // Forward through the blocks with typed reads, then back and along again.
        const auto steps = { std::uint8_t(0), std::uint8_t(9), std::uint8_t(17), std::uint8_t(19),
            std::uint8_t(19), std::uint8_t(0), std::uint8_t(20), std::uint8_t(21), std::uint8_t(15),
            std::uint8_t(0), std::uint8_t(18), std::uint8_t(12), std::uint8_t(14), std::uint8_t(14),
            std::uint8_t(1), std::uint8_t(2), std::uint8_t(3 + 24 * 3), std::uint8_t(5 + 24 * 2),
            std::uint8_t(6 + 24 * 3) };
        // The plain record goes out with modes 0 and 1 and the compact one with 4 and 5, so both
        // forms are walked with the same steps. The primitives seeds use mode 2 for both forms and
        // carry no steps, so their count byte is 0.
        save("sync_tagged", compact ? "compact-memory.bin" : "record-memory.bin",
            walk(compact ? 4 : 0, steps, record));
        save("sync_tagged", compact ? "compact-calls.bin" : "record-calls.bin",
            walk(compact ? 5 : 1, steps, record));
        save("sync_tagged", compact ? "compact-primitives.bin" : "record-primitives.bin",
            walk(2, {}, record));
    }

    TSyncValues values;
    values.AddBool(QStringLiteral("Aktiv"), true);
    values.AddInt16(QStringLiteral("Art"), -3);
    values.AddInt32(QStringLiteral("Nummer"), 123456);
    values.AddInt64(QStringLiteral("Groß"), 9000000000LL);
    values.AddSingle(QStringLiteral("Faktor"), 1.25f);
    values.AddDouble(QStringLiteral("Wert"), -0.000123);
    values.AddDateTime(QStringLiteral("Zeit"), 45000.5);
    // The value holds &, =, % and a blank, the characters that have a meaning of their own in
    // key=value text with percent escapes. Encode has to escape them, or reading the text back
    // would split it in the wrong places.
    values.Add(QStringLiteral("Text"), QStringLiteral("a&b=c d%e"));
    save("sync_values", "values.txt", values.Encode().toUtf8());
    // The last second of a leap day, so that both the day and the time sit at an upper limit.
    save("sync_values", "date.txt", "20240229235959");
    // E4 and FC are single bytes of code page 1252 (ä and ü). They do not form valid UTF-8, so a
    // reader that tries UTF-8 first has to take another way here.
    save("sync_values", "cp1252.txt", "K%E4se=%FC");

    TEncryption encryption(QStringLiteral("Prüfer-2024"));
    TMemoryStream plain(QByteArray("Bauabschnitt 3, Geländer fehlt"));
    TMemoryStream container;
    encryption.Encrypt(plain, container);
    // The first byte tells the target which form follows: 1 for the two stream containers, 0 for
    // the encrypted text below.
    save("sync_encryption", "stream.bin", QByteArray(1, '\x01') + container.Data());
    TMemoryStream open;
    encryption.Encrypt(plain, open, true);
    save("sync_encryption", "open-stream.bin", QByteArray(1, '\x01') + open.Data());
    // The zero byte has to be made with a count and a character; converting the literal "\x00"
    // would give an empty array, and the text would lose its leading byte.
    save("sync_encryption", "text.txt",
        QByteArray(1, '\x00')
            + encryption.Encrypt(QStringLiteral("Kennwort für den Server")).toLatin1());

    // The three texts come from a day with a time, a whole day and a bare fraction of a day, where
    // 0.75 is 18:00.
    save("sqlite_columns", "datetime.txt", SQLite3DateTimeText(45000.5).toUtf8());
    save("sqlite_columns", "date.txt", SQLite3DateText(45000).toUtf8());
    save("sqlite_columns", "time.txt", SQLite3TimeText(0.75).toUtf8());
    save("sqlite_columns", "guid.txt", "{8f1d2b3c-0a4e-4c5d-9e6f-7a8b9c0d1e2f}");
    save("sqlite_columns", "placeholder.txt", "#17");
    // Sixteen bytes, the length of a GUID in binary form, in contrast to the text form in
    // guid.txt.
    save("sqlite_columns", "guid16.bin", QByteArray("0123456789abcdef"));
}

void planSeeds()
{
    using namespace plan;
    const QByteArray png = picture("PNG");
    const QByteArray bmp = picture("BMP");
    const QByteArray jpeg = picture("JPEG");
    // The leading byte selects how the rest is read, and the picture formats share some values:
    // PNG and JPEG go out with 3, BMP with 4. Below, 1 stands before zlib data, 0 before component
    // text and 2 before compressed component text.
    save("plan_pictures", "png.bin", QByteArray(1, '\x03') + png);
    save("plan_pictures", "bmp.bin", QByteArray(1, '\x04') + bmp);
    save("plan_pictures", "jpeg.bin", QByteArray(1, '\x03') + jpeg);
    save("plan_pictures", "zlib.bin",
        QByteArray(1, '\x01') + ZCompress(png, TCompressionLevel::clDefault));
    // Loaded from the PNG bytes and then used throughout the function: as component text, as a raw
    // graphic, as an image, and in the tagged plan record further down. It has to be filled before
    // any of these.
    TPngImage graphic;
    graphic.LoadFromBytes(png);
    const QString component = ComponentToText(&graphic);
    save("plan_pictures", "component.txt", QByteArray(1, '\x00') + component.toLatin1());
    save("plan_pictures", "compressed-component.bin",
        QByteArray(1, '\x02') + CompressText(component).toLatin1());

    TMemoryStream values;
    // The second argument counts up from 1 to 15 over these calls, so each value in the stream has
    // a number of its own. A new value should take the next free number.
    WriteRawValue(values, 1, TRawVariant(std::int32_t(77)));
    WriteRawValue(values, 2, TRawVariant(true));
    WriteRawValue(values, 3, TRawVariant(3.75));
    WriteRawValue(values, 4, TRawVariant(QStringLiteral("Notiz")));
    WriteRawValue(values, 5, TRawVariant::Int16(-2));
    WriteRawPoint(values, 6, TPoint(3, -4));
    platform::canvas::TFont font;
    font.Name = QStringLiteral("Arial");
    font.SetSize(12);
    WriteRawFont(values, 7, font);
    WriteRawPen(values, 8, platform::canvas::TPen());
    WriteRawBrush(values, 9, platform::canvas::TBrush());
    WriteRawRect(values, 10, platform::canvas::TRect { 1, 2, 30, 40 });
    TArrMyPoint points(3);
    // The same three points are written twice, with a last argument of 0 and then 2, so the stream
    // holds both variants of the array.
    WriteRawPointArray(values, 11, points, 0);
    WriteRawPointArray(values, 12, points, 2);
    WriteRawIntList(values, 13, TArrIntList { 1, 2, 3 });
    WriteRawGraphic(values, 14, &graphic);
    WriteRawGdiPlusImage(values, 15, graphic.ToImage(), QStringLiteral("image/png"));
    save("plan_values", "values.bin", values.Data());

    TMemoryStream tagged;
    {
        // As with the sync records, the writer's scope closes before tagged.Data() is read.
        TTaggedWriter writer(2.0f, tagged);
        writer.AddBlock(1);
        writer.WriteInt32(5);
        writer.WriteString(QStringLiteral("Plan EG"));
        writer.WriteTPoint(QPoint(10, 20));
        writer.WriteTRect(platform::canvas::TRect { 0, 0, 100, 50 });
        writer.AddBlock(2);
        writer.WriteTFont(font);
        writer.WriteDateTime(45000.5);
        writer.WriteTimeStamp(45000.5);
        writer.AddBlock(3);
        writer.WriteGraphic(&graphic, TCompressionLevel::clDefault);
        writer.WriteJpgOrPng(&graphic);
        TMemoryStream raw(QByteArray("zipped block of bytes"));
        writer.WriteZiped(raw, TCompressionLevel::clDefault);
        writer.EndBlock();
    }
    const std::uint8_t steps[]
        = { 0, 8, 13, 14, 0, 15, 11, 12, 0, 16, 17, 18, 1, 1, 3 + 20 * 3, 5 + 20 * 2 };
    // Unlike walk(), this input has no mode byte: it begins with the count, then the steps, then
    // the plan. sizeof equals the number of steps only because each element is one byte, here 16,
    // so the input starts with 0x10. With a wider element type the count and the append would no
    // longer agree with the steps.
    QByteArray input(1, char(sizeof steps));
    input.append(reinterpret_cast<const char *>(steps), sizeof steps);
    save("plan_tagged", "plan.bin", input + tagged.Data());
}

// A shape's hatch as its saver writes it, and pattern files as the import reads them.
void hatchSeeds()
{
    using namespace plan;
    // Density, cad and shape are declared in this order because each one is used to make the next.
    // They are destroyed in reverse, so the shape goes before the cad, and the cad before the
    // density whose address it was given.
    const platform::canvas::FixedScreenDensity density { 96 };
    TZokCad cad(&density);
    std::unique_ptr<TBaseShape> shape(cad.NewShape(soBaseObject));
    shape->AddSchraffur(
        1, 45, MyPoint(0, 0), 0, 0.125, false, { 0.5 }, QStringLiteral("a"), stUserDefined, 1);
    shape->AddSchraffur(2.5, 135, MyPoint(0.5, -1), 0.25, 0.75, true, { 0.5, -0.25, 0 },
        QStringLiteral("b"), stUserDefined, 1);
    // The saver writes to a path and not to memory, so the hatch takes a detour through the work
    // folder and is read back as bytes.
    const QString saved = fuzzsupport::WorkFolder() + QStringLiteral("/saved.txt");
    shape->SaveSchraffurToFile(saved);
    QFile file(saved);
    if (!file.open(QIODevice::ReadOnly))
        fuzzsupport::Fail("cannot read the saved hatch");
    save("hatch_file", "saved.txt", file.readAll());
    // A line below the title gives a family's angle, origin, shift and then its dashes, where a
    // negative number is a gap and 0 a dot. The numbers are those of the two hatches above, except
    // that the first family has no dashes and the second origin's y is 1 instead of -1.
    save("hatch_file", "pattern.pat",
        "*MUSTER, zwei Familien\r\n45, 0, 0, 0, 0.125\r\n135, 0.5, 1, 0.25, 0.75, 0.5, -0.25, "
        "0\r\n");
    // The byte order mark, the bare line feeds, the title without a description and the uneven
    // blanks after the commas set this file apart from pattern.pat. The escape \xBF ends at the
    // star, which is no hex digit.
    save("hatch_file", "utf8.pat",
        "\xEF\xBB\xBF*Ziegel\n0, 0,0, 0,0.2\n90, 0,0, 0.2,0.4, 0.2,-0.2\n");
}

// The app's side of a network connection: opening data and connection infos, and answers
// to the library's file requests.
void connectionSeeds()
{
    using namespace synchronisation;
    // Lets the code's own stream writer produce the number, so its byte order in the seeds follows
    // that writer.
    const auto int32 = [](std::int32_t value) {
        TMemoryStream stream;
        StreamWriteInt32(stream, value);
        return stream.Data();
    };
    // The length in front counts UTF-8 bytes, not characters: "Prüfer" has six letters but is
    // announced as 7.
    const auto text
        = [&](const QByteArray &utf8) { return int32(std::int32_t(utf8.size())) + utf8; };
    // A list is its number of pairs followed by key and value in turn. The count is written by
    // hand, so a pair added here needs the 2 raised as well.
    const QByteArray infos = int32(2) + text("did") + text("8f1d2b3c-0a4e-4c5d-9e6f-7a8b9c0d1e2f")
        + text("os") + text("Android 14");
    save("sync_connection", "opening-infos.bin",
        QByteArray(1, '\x3F') + fuzzsupport::OpeningBytes("Tablet") + infos + int32(1)
            + text("user") + text("Prüfer"));
    // The key "a" comes twice with different values, while the count still says 2. The input ends
    // after this one list, where the seed above has a second list.
    save("sync_connection", "repeated-key.bin",
        QByteArray(1, '\xFF') + fuzzsupport::OpeningBytes("Tablet") + int32(2) + text("a")
            + text("1") + text("a") + text("2"));

    // Steps: operation, number of answers, then each answer behind its 16-bit length.
    const auto answer = [](std::uint8_t kind, const std::function<void(TMemoryStream &)> &body) {
        TMemoryStream stream;
        StreamWriteByte(stream, kind);
        StreamWriteBool(stream, true);
        body(stream);
        return stream.Data();
    };
    const auto step = [](std::uint8_t operation, const std::vector<QByteArray> &answers) {
        QByteArray bytes;
        bytes.append(char(operation));
        bytes.append(char(answers.size()));
        for (const QByteArray &a : answers) {
            // The length goes low byte first: 300 bytes become 2C 01. Only 16 bits are kept, so an
            // answer must stay below 65536 bytes, and the count byte above allows at most 255
            // answers.
            bytes.append(char(a.size() & 0xFF));
            bytes.append(char((a.size() >> 8) & 0xFF));
            bytes.append(a);
        }
        return bytes;
    };
    const QByteArray file("JFIF picture bytes");
    // Runs each operation from 0 to 9 once, starting with 7 and ending with 8. The kind of an
    // answer does not follow from the operation's number: operation 1 is answered by kind 9 and
    // operation 2 by kind 3, so each pair has to be looked up.
    const QByteArray steps = step(7, { answer(10, [](TMemoryStream &) {}) })
        + step(0,
            { answer(2,
                [](TMemoryStream &a) {
                    // The size answered for operation 1 and the size in front of the bytes for
                    // operation 2 both come from file.size(), here 18, so the two answers agree
                    // with each other and with the bytes sent.
                    StreamWriteBool(a, true);
                    StreamWriteTimeStamp(a, 45000.5, false);
                }) })
        + step(1, { answer(9, [&](TMemoryStream &a) { StreamWriteInt64(a, file.size()); }) })
        + step(2,
            { answer(3,
                [&](TMemoryStream &a) {
                    StreamWriteInt64(a, file.size());
                    StreamWriteBytes(a, file);
                }) })
        + step(3, { answer(4, [](TMemoryStream &) {}) })
        + step(4, { answer(5, [](TMemoryStream &) {}) })
        + step(5, { answer(6, [](TMemoryStream &) {}) })
        + step(6, { answer(7, [](TMemoryStream &a) { StreamWriteBool(a, true); }) })
        + step(9, { answer(12, [](TMemoryStream &a) { StreamWriteTimeStamp(a, 45001, false); }) })
        + step(8, { answer(11, [](TMemoryStream &) {}) });
    save("lan_answers", "requests.bin", steps);
    // Operation 2 first gets an answer of kind 9, which belongs to operation 1 in the seed above,
    // and then the failed answer of its own kind 3. The closing operation 6 is answered with
    // success but with false as its result.
    TMemoryStream failed;
    StreamWriteByte(failed, 3);
    StreamWriteBool(failed, false);
    StreamWriteInt32(failed, 2);
    StreamWriteString(failed, QStringLiteral("GetFile"));
    StreamWriteString(failed, QStringLiteral("Datei fehlt"));
    save("lan_answers", "failed-and-foreign.bin",
        step(2, { answer(9, [](TMemoryStream &a) { StreamWriteInt64(a, 5); }), failed.Data() })
            + step(6, { answer(7, [](TMemoryStream &a) { StreamWriteBool(a, false); }) }));
}

void lastUsedSeeds()
{
    // Item02 and Item04 share the number 3, and their GUIDs differ only in upper and lower case.
    // Item03 has "4x" where the other entries have a plain number. Count matches the four items
    // present.
    save("last_used", "configs.ini",
        "[LastUsed]\r\nCount=4\r\nItem01=5|2|guid-2|Liste 2 (Projekt)\r\nItem02=3|1|guid-1|Liste "
        "1\r\n"
        "Item03=4|4x|guid-4|damaged\r\nItem04=3|3|GUID-3|other case\r\n");
}

// The register buffers: the reader's number, then the bytes of the record or list.
void registerBufferSeeds()
{
    using namespace synchronisation;
    // Puts the reader's number in one byte before the record. The numbers run from 0 to 10 without
    // a gap, one for each file, and have to match the kind of record passed with them.
    const auto seed = [](const char *name, int reader, const std::vector<uint8_t> &bytes) {
        save("register_buffers", name,
            QByteArray(1, char(reader))
                + QByteArray(
                    reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
    };
    TListenElement2015 element;
    // The two GUIDs differ only in their first group, so a comparison that looks at the later
    // bytes alone would take them for equal.
    element.guid = QUuid(0x11111111, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
    element.parentGUID = QUuid(0x22222222, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
    element.id = 7;
    element.name = QStringLiteral("Halle Süd");
    element.projektNummer = QStringLiteral("12");
    element.createdTime = 45000.5;
    element.gueltig = true;
    element.programmCode = 515846;
    seed("element.bin", 0, RecordBytes(element));
    seed("created.bin", 1,
        RecordBytes(
            TErstelltesElement { element.guid, QStringLiteral("12"), QStringLiteral("A") }));
    TReferenzSharedData referenz;
    referenz.gueltigesErgebnis = true;
    referenz.tabelle = QStringLiteral("Adressen");
    referenz.datenSatzID = 4;
    seed("reference.bin", 2, RecordBytes(referenz));
    TPersonSharedData person;
    person.name = QStringLiteral("Weber");
    person.ort = QStringLiteral("Köln");
    seed("person.bin", 3, RecordBytes(person));
    TWertSharedData wert;
    wert.wert = QStringLiteral("42");
    seed("value.bin", 4, RecordBytes(wert));
    seed("key.bin", 5, RecordBytes(TProgKey { Varnok, 2015, 0 }));
    TProjektListe2015 elements;
    elements.Add(element);
    // The copy keeps the first element's GUID and changes only id and art, so the list holds two
    // entries with one GUID.
    TListenElement2015 second = element;
    second.id = 8;
    second.art = 1;
    elements.Add(second);
    seed("elements.bin", 6, RecordBytes(elements));
    TGUIDListe guids;
    // The list ends with a null GUID, the empty case beside two ordinary ones.
    guids.AddRange(QList<QUuid> { element.guid, element.parentGUID, QUuid() });
    seed("guids.bin", 7, RecordBytes(guids));
    // Keys of one code: the sub-version's bits cancel the year's.
    TDllKeys keys;
    // The sub-version is the year shifted left by four bits: 2015 goes with 32240 and 2018 with
    // 32288. The four keys are different all the same, so they test that equality is decided by
    // the fields and not by a combined number.
    for (int i = 0; i < 4; ++i)
        keys.Add(TProgKey { Varnok, 2015 + i, 16 * (2015 + i) });
    keys.Add(TProgKey { zpProdukt1, 2022, 0 });
    seed("keys.bin", 8, RecordBytes(keys));
    TProgrammVerzeichnisStrukturen2015 structures;
    // One key gets a list made from the two elements above, the other an empty list, so the record
    // covers both cases.
    structures.Add(TProgKey { Varnok, 2022, 0 }, std::make_unique<TProjektListe2015>(elements));
    structures.Add(TProgKey { Varnok, 2015, 0 }, std::make_unique<TProjektListe2015>());
    seed("structures.bin", 9, RecordBytes(structures));
    const std::vector<uint8_t> scalars = WrapperBytes([&](uint8_t *&p, int64_t &size) {
        return TWrapper::write(p, true, size) + TWrapper::write(p, int32_t(-5), size)
            + TWrapper::write(p, 45000.25, size) + TWrapper::write(p, element.guid, size)
            + TWrapper::write(p, QStringLiteral("abc"), size) + TWrapper::write(p, u"xy", size);
    });
    seed("scalars.bin", 10, scalars);
}

// Row scripts of the register file: per row the GUID (pool 0-7), the parent (pool, 8 the top
// level, 9 a GUID no row has) and the kind (low two bits: 0 folder, 1 project, others no known
// kind) with the name (the other bits); then operations: copy with what is below (0), copy (1),
// move (2), remove (3), projects below (4), children (5), create (6), rename (7), each with an
// element and an argument (a target as a pool choice for copy and move).
void registerFileSeeds()
{
    // Only the rows have a count; the steps simply fill the rest of the input, three bytes each
    // like a row. The tree below has 5 rows and 11 steps, so 1 + 15 + 33 = 49 bytes. In a row's
    // last byte, 9 means kind 1 with name 2, and 12 means kind 0 with name 3. Two of its steps
    // move 1 below 3 and then 3 below 1, which would close a ring.
    const auto script = [](std::initializer_list<std::initializer_list<std::uint8_t>> rows,
                            std::initializer_list<std::initializer_list<std::uint8_t>> steps) {
        QByteArray input;
        input.append(char(rows.size()));
        for (const auto &row : rows) {
            for (std::uint8_t b : row)
                input.append(char(b));
        }
        for (const auto &step : steps) {
            for (std::uint8_t b : step)
                input.append(char(b));
        }
        return input;
    };
    // Folders 0 > 1 > project 2, folder 3 at the top with project 4.
    save("dorv_register_file", "tree.bin",
        script({ { 0, 8, 0 }, { 1, 0, 4 }, { 2, 1, 9 }, { 3, 8, 12 }, { 4, 3, 17 } },
            { { 0, 0, 3 }, { 4, 0, 0 }, { 2, 1, 3 }, { 2, 3, 1 }, { 1, 2, 8 }, { 5, 8, 4 },
                { 6, 3, 3 }, { 6, 3, 3 }, { 7, 4, 9 }, { 3, 0, 1 }, { 3, 3, 0 } }));
    // A folder that is its own parent, with a project: copied with what is below it.
    save("dorv_register_file", "self-parent-folder.bin",
        script({ { 0, 0, 0 }, { 1, 0, 1 } }, { { 0, 0, 8 }, { 4, 0, 0 }, { 3, 0, 0 } }));
    // Two folders that are each other's parent.
    save("dorv_register_file", "ring-of-two.bin",
        script(
            { { 0, 1, 0 }, { 1, 0, 0 } }, { { 0, 0, 8 }, { 0, 1, 8 }, { 2, 0, 1 }, { 4, 1, 0 } }));
}

// A row of the settings table for settings_rows: the index of its type, its user and its value.
QByteArray settingsRow(std::uint8_t typeIndex, std::int8_t user, const QString &value)
{
    // The length has to fit into one byte, so the text is cut after 255 bytes of UTF-8, counted in
    // bytes and not in characters. A value of 300 bytes keeps its first 255 and gets the length
    // FF. The cut can fall inside a multi-byte character.
    const QByteArray text = value.toUtf8().left(255);
    return QByteArray(1, char(typeIndex)) + char(user) + char(text.size()) + text;
}

QString settingsValues(std::initializer_list<std::pair<const char *, QString>> pairs)
{
    // Uses the encoder that also makes the sync_values seeds; the text it gives is what
    // settingsRow stores as a row's value.
    synchronisation::TSyncValues values;
    for (const auto &[key, value] : pairs)
        values.AddOrSetValue(QLatin1String(key), value);
    return values.Encode();
}

void settingsSeeds()
{
    const auto device = [](const char *mac, const char *name) {
        return settingsValues(
            { { "MacAddress", QLatin1String(mac) }, { "name", QLatin1String(name) } });
    };
    const auto port = [](const char *user, const char *computer, const char *number) {
        return settingsValues({ { "user", QLatin1String(user) },
            { "name", QLatin1String(computer) }, { "port", QLatin1String(number) } });
    };
    // Uses type indexes 0 to 7. One MAC address comes as "old" and again as "new" with another
    // device in between, so the rows of one device are not neighbours. Type 1 appears for user 0
    // and for user 7. The GUID in the first row is random, so this file changes with every run.
    save("settings_rows", "every-type.bin",
        QByteArray(1, char(3))
            + settingsRow(0, 0, QUuid::createUuid().toString(QUuid::WithoutBraces))
            + settingsRow(1, 0,
                settingsValues({ { "user", QStringLiteral("a") }, { "pw", QStringLiteral("b") } }))
            + settingsRow(1, 7, settingsValues({ { "user", QStringLiteral("c") } }))
            + settingsRow(2, 0, device("aa:bb:cc:dd:ee:ff", "old"))
            + settingsRow(2, 0, device("11:22:33:44:55:66", "other"))
            + settingsRow(2, 0, device("aa:bb:cc:dd:ee:ff", "new"))
            + settingsRow(3, 0, settingsValues({ { "run", QStringLiteral("1") } }))
            + settingsRow(4, 0, port("U1", "PC1", "58300"))
            + settingsRow(4, 0, port("U3", "PC2", "58301"))
            + settingsRow(5, 0,
                settingsValues({ { "time", QStringLiteral("45000.5") },
                    { "address", QStringLiteral("127.0.0.1") } }))
            + settingsRow(6, 0, QStringLiteral("$T/Copy.db3"))
            + settingsRow(6, 0, QStringLiteral("$T/Link.db3"))
            + settingsRow(6, 0, QStringLiteral("$O/Other.db3"))
            + settingsRow(6, 0, QStringLiteral("$T/../outside/Other.db3"))
            + settingsRow(7, 0, QStringLiteral("device")));
    // Two users on the same computer, one of them with 65535, the highest port number there is.
    save("settings_rows", "own-port.bin",
        QByteArray(1, char(1)) + settingsRow(4, 0, port("U1", "PC1", "65535"))
            + settingsRow(4, 0, port("U2", "PC1", "60000")));
}


// A device's log file: UTF-8 with and without a byte order mark, characters beyond the basic
// plane, and the code page older apps wrote.
void deviceLogSeeds()
{
    save("device_log", "utf8.txt", "2024-05-03 10:20:01 Sync gestartet: Prüfer Weber\n"
                                   "2024-05-03 10:20:04 Fehler: Bild fehlt (Höhe 3 m)\n");
    save("device_log", "bom.txt", "\xEF\xBB\xBF" "Start\r\nEnde\r\n");
    // The four bytes are one character, U+1F4F7, which takes two UTF-16 units in a QString, so
    // lengths in bytes, units and characters all differ.
    save("device_log", "astral.txt", "Notiz \xF0\x9F\x93\xB7 Foto\n");
    // The literal is split after \xFC because the next letter, f, is a hex digit and would be read
    // as part of the escape. Byte 80 is the euro sign in code page 1252.
    save("device_log", "cp1252.txt", "Gel\xE4nder gepr\xFC" "ft \x80 5,00\r\n");
}

// A JPEG of Width x Height (left half red) with a minimal EXIF block holding the
// orientation after its JFIF header, as cameras write it; none when Orientation is 0.
QByteArray exifJpeg(int Width, int Height, int Orientation)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    {
        // The painter has to end before the image is saved, hence the scope. Width / 2 rounds
        // down: at a width of 13, six columns are red and seven blue, and the two colours show
        // afterwards which way the picture was turned.
        QPainter p(&image);
        p.fillRect(0, 0, Width / 2, Height, Qt::red);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    if (Orientation <= 0)
        return bytes;
    // The length 24 is given because the text holds zero bytes and would otherwise end at the
    // first. After the Exif mark come the little-endian header (II, 42, directory at 8), a
    // directory of one entry, tag 0x0112 for the orientation, type 3 (16-bit) and count 1.
    QByteArray exif("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 24);
    // The value field is four bytes wide with the low byte first, so the orientation is followed
    // by three zeros. The four zeros after that say that no further directory follows.
    exif.append(char(Orientation)).append('\0').append('\0').append('\0');
    exif.append(QByteArray(4, '\0'));
    // A JPEG segment's length counts its own two bytes but not the marker: 32 bytes of EXIF give
    // 34, written high byte first as 00 22, the opposite order to the little-endian data inside.
    const int length = int(exif.size()) + 2;
    QByteArray segment;
    segment.append(char(0xFF)).append(char(0xE1)).append(char(length >> 8)).append(
        char(length & 0xFF));
    segment.append(exif);
    // Position 2 lies just behind the start marker. If a JFIF segment (FF E0) stands there, its
    // length is read from bytes 4 and 5 and skipped; that length includes its own two bytes, so 16
    // leads to 4 + 16 = 20, the first byte after the segment.
    int at = 2;
    if (uchar(bytes[2]) == 0xFF && uchar(bytes[3]) == 0xE0)
        at = 4 + ((uchar(bytes[4]) << 8) | uchar(bytes[5]));
    bytes.insert(at, segment);
    return bytes;
}

// Device pictures: the name (low two bits: .jpg, .png, .JPEG, none) with the orientation to
// write (the other bits), the reduced decode's side and the preview's size, then the file.
void devicePictureSeeds()
{
    const auto seed = [](const char *name, std::uint8_t nameAndOrientation, std::uint8_t side,
                          std::uint8_t thumb, const QByteArray &bytes) {
        save("device_pictures", name,
            QByteArray(1, char(nameAndOrientation)) + char(side) + char(thumb) + bytes);
    };
    // Whole blocks turn losslessly; 13 x 7 is turned by decoding and encoding again.
    seed("exif-6.jpg", 0 | (2 << 2), 7, 9, exifJpeg(32, 16, 6));
    // 2 | (7 << 2) is 30: the name ends in .JPEG and the orientation to write is 7, while the file
    // itself already holds 3.
    seed("exif-3-odd.jpg", 2 | (7 << 2), 3, 4, exifJpeg(13, 7, 3));
    seed("exif-8.jpg", 0, 200, 149, exifJpeg(48, 32, 8));
    seed("plain.jpg", 3 | (5 << 2), 15, 20, exifJpeg(20, 10, 0));
    seed("plain.png", 1, 1, 2, picture("PNG"));
    // Name choice 0 gives .jpg to a file with PNG bytes, so the ending and the contents disagree.
    seed("named-jpg.png", 0, 2, 50, picture("PNG"));
    // A header that announces 60000 x 60000 pixels in front of a tiny picture.
    QByteArray huge = exifJpeg(8, 8, 6);
    // FF C0 opens the baseline frame header: marker, two bytes of length, one of precision, then
    // height at +5 and width at +7, high byte first. EA 60 is 60000. If the marker is not found,
    // the picture is saved with its real size.
    const qsizetype frame = huge.indexOf("\xFF\xC0");
    if (frame > 0) {
        huge[frame + 5] = char(0xEA);
        huge[frame + 6] = char(0x60);
        huge[frame + 7] = char(0xEA);
        huge[frame + 8] = char(0x60);
    }
    seed("announces-60000.jpg", 0 | (3 << 2), 100, 100, huge);
}

// Pastes and drops onto the block editor: the formats offered (bit 0 text, 1 HTML, 2 and 3
// RTF under two names, 4 picture data, 5 PNG, 6 JPEG, 7 a file list), paste (bit 0 of the
// second byte) or drop with the position (its other bits), then each format's bytes behind a
// 16-bit length; a file list is its names' choices (0 RTF, 1 PNG, 2 JPEG, 3 text, 0xFF a
// link elsewhere) followed by each file's bytes.
void richTextDropSeeds()
{
    const auto piece = [](const QByteArray &bytes) {
        // Low byte first, so the longest piece here, the RTF with 120 paragraphs, is 1213 bytes
        // and starts with BD 04. A piece of 65536 bytes or more would lose the upper part of its
        // length.
        return QByteArray(1, char(bytes.size() & 0xFF)) + char((bytes.size() >> 8) & 0xFF)
            + bytes;
    };
    // The pieces must come in the order of the format bits. In the mode byte, 0x0B is a paste with
    // position choice 5, and 0x04 is a drop with choice 2.
    const auto seed = [](const char *name, std::uint8_t formats, std::uint8_t mode,
                          const QByteArray &pieces) {
        save("richtext_drops", name, QByteArray(1, char(formats)) + char(mode) + pieces);
    };
    const QByteArray rtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Mangel an "
                         "\\b St\\'fctze 4\\b0\\par\\trowd\\cellx2000\\cellx4000 a\\cell "
                         "b\\cell\\row}");
    const QByteArray png = picture("PNG");
    seed("text.bin", 0x01, 0x0B, piece("Geländer fehlt\nzweite Zeile"));
    seed("html.bin", 0x03, 0x11,
        piece("Ersatz")
            + piece("<p style='text-indent:20px'><b>fett</b> <i>kursiv</i></p><table border=1>"
                    "<tr><td rowspan=2>a</td><td>b</td></tr><tr><td>c</td></tr></table>"
                    "<ul><li>eins</li><li>zwei</li></ul><img src='nothing.png' width=50>"));
    // For a file list the first piece holds one choice byte per file, and the files' bytes follow
    // as pieces of their own.
    seed("rtf-file.bin", 0x80, 0x04, piece(QByteArray(1, '\0')) + piece(rtf));
    seed("picture-files.bin", 0x80, 0x02,
        piece(QByteArray("\x01\x02", 2)) + piece(png) + piece(exifJpeg(16, 8, 0)));
    seed("picture-data.bin", 0x10, 0x06, piece(png));
    // Only the first half of the PNG is given, so its signature is right but the picture data
    // breaks off.
    seed("damaged-picture-file.bin", 0x80, 0x00,
        piece(QByteArray(1, '\x01')) + piece(png.left(png.size() / 2)));
    // The second entry, FF, is the link and brings no bytes, so only one file piece follows for
    // two entries. The length 2 is needed because the choices begin with a zero byte.
    seed("file-and-link.bin", 0x80, 0x00, piece(QByteArray("\x00\xFF", 2)) + piece(rtf));
    QByteArray longRtf("{\\rtf1\\ansi ");
    for (int i = 0; i < 120; ++i)
        longRtf += "Zeile\\par ";
    longRtf += "}";
    seed("beyond-the-page.bin", 0x80, 0x00, piece(QByteArray(1, '\0')) + piece(longRtf));
    // 0x0D sets bits 0, 2 and 3: plain text and RTF under both names, which is why the same RTF is
    // given twice.
    seed("rtf-offered.bin", 0x0D, 0x01, piece("nur Text") + piece(rtf) + piece(rtf));
}

// Edits of the app database for app_database, in ChecklistFile.h's form: the table (an index
// into the tables the loader reads), the row (0xFF adds one), the column, the value's kind
// and its bytes.
void appDatabaseSeeds()
{
    // The columns of the app's tables, as the target makes them.
    const QString path = fuzzsupport::WorkFolder() + QStringLiteral("/seed-app.db3");
    // A file left by an earlier run would already hold the tables, so it is removed before they
    // are created.
    QFile::remove(path);
    QHash<QString, QStringList> columns;
    {
        auto app = db::TDatabaseHandler::FromFile(db::dftSqlite, path);
        checklists::CreateChecklistTables(*app, true);
        // The added column comes last in Images and has to exist before the names are read below,
        // since the new-rows seed looks it up.
        app->ExecSQL(QStringLiteral("ALTER TABLE [Images] ADD [DeviceFileName] TEXT"));
        for (const QString &table : { QStringLiteral("Strukture"), QStringLiteral("Checklists"),
                 QStringLiteral("Values"), QStringLiteral("Images"),
                 QStringLiteral("DatabaseMeta") }) {
            // Sorting by cid gives the columns in table order, so a name's place in the list is
            // the column number written into the seeds.
            db::TDatabaseQuery *info = app->OpenSQL(
                QStringLiteral("SELECT [name] FROM pragma_table_info(:p1) ORDER BY [cid]"),
                { table });
            for (; !info->Eof(); info->Next())
                columns[table] << info->FieldAsString(0, QString());
            info->Close();
        }
    }
    // A table's position here is the byte that names it in the seeds, so the order is part of the
    // input's form: Strukture is 0 and DatabaseMeta 4.
    const QStringList tables = { QStringLiteral("Strukture"), QStringLiteral("Checklists"),
        QStringLiteral("Values"), QStringLiteral("Images"), QStringLiteral("DatabaseMeta") };
    const auto column = [&](const char *table, const char *name) {
        // Stops the run when a column has been renamed or dropped; otherwise -1 would go into the
        // seed as the byte FF and name another column or none.
        const qsizetype at = columns[QLatin1String(table)].indexOf(QLatin1String(name));
        if (at < 0)
            fuzzsupport::Fail("no such column in the app database");
        return char(at);
    };
    const auto table = [&](const char *name) { return char(tables.indexOf(QLatin1String(name))); };
    // Kind 4 is a text with a one-byte length, so a value must stay within 255 bytes. "x.y" ends
    // the edit with 04 03 and its three characters.
    const auto text = [&](const char *t, std::uint8_t row, const char *c, const QByteArray &value) {
        return QByteArray(1, table(t)) + char(row) + column(t, c) + char(4) + char(value.size())
            + value;
    };
    // Kind 1 is a single signed byte: -7 is written as F9. Larger numbers do not fit into this
    // form.
    const auto number = [&](const char *t, std::uint8_t row, const char *c, std::int8_t value) {
        return QByteArray(1, table(t)) + char(row) + column(t, c) + char(1) + char(value);
    };
    // Kind 7 has the byte of another row in place of a value, which lets a parent point to a row
    // without its ID being known here.
    const auto rowID = [&](const char *t, std::uint8_t row, const char *c, std::uint8_t other) {
        return QByteArray(1, table(t)) + char(row) + column(t, c) + char(7) + char(other);
    };
    // Empty input means no edit at all, the base case beside the changed databases.
    save("app_database", "alike.bin", QByteArray());
    save("app_database", "changed-texts.bin",
        text("Strukture", 2, "Text", "Halle 3 (Gerät)")
            + text("Checklists", 40, "Text", "geändert auf dem Gerät")
            + text("Strukture", 2, "ChangedItem", "2030-01-01 10:00:00")
            + text("Checklists", 40, "ChangedData", "2030-01-01 10:00:00"));
    // Covers rings of length one and two: row 1 is its own parent, rows 2 and 3 are each other's,
    // and a checklist row, 45, is its own as well.
    save("app_database", "rings.bin",
        rowID("Strukture", 1, "ParentID", 1) + rowID("Strukture", 2, "ParentID", 3)
            + rowID("Strukture", 3, "ParentID", 2) + rowID("Checklists", 45, "ParentID", 45));
    // Row FF adds a row in the first two edits, the second of them with a file name that climbs
    // out of its folder; the last two set types of -7 and 99 in existing rows.
    save("app_database", "new-rows.bin",
        text("Strukture", 0xFF, "UniqueID", "9a1b2c3d-0000-4000-8000-00000000beef")
            + text("Images", 0xFF, "DeviceFileName", "../../outside.jpg")
            + number("Checklists", 50, "Type", -7) + number("Values", 0, "Type", 99));
    save("app_database", "version.bin",
        text("DatabaseMeta", 0, "value", "999") + text("DatabaseMeta", 2, "value", "x.y"));
}

// The clipboard streams of the plan editor: one record of every shape kind, a wall set with a
// door, and a door followed by a polyline.
void planClipboardSeeds()
{
    using namespace plan;
    TZokCad cad(&platform::canvas::ConverterScreenDensity());
    cad.SetRatio(100);
    const auto write = [&cad](const char *name, const TArrMyShapes &shapes) {
        TMemoryStream stream;
        cad.WriteClipboardStream(stream, shapes);
        save("plan_clipboard", name, stream.Data());
    };
    // Tries every number from 1 up to the last kind; NewShape gives null for some, and these are
    // skipped. A kind added behind soFireBrigadeAccessCurve gets no seed until this bound is
    // raised.
    for (int kind = 1; kind <= soFireBrigadeAccessCurve; ++kind) {
        std::unique_ptr<TBaseShape> shape(cad.NewShape(kind));
        if (!shape)
            continue;
        // Each kind gets the same unit square, however many points it needs itself.
        for (const TMyPoint &p : { MyPoint(0, 0), MyPoint(1, 0), MyPoint(1, 1), MyPoint(0, 1) })
            shape->AddPoint(p);
        shape->FLaenge = 1;
        // The temporary byte array lives until the end of this statement, so the name stays
        // readable while write() runs.
        write(QStringLiteral("%1.bin").arg(ShapeOjectToString(kind)).toLatin1().constData(),
            { shape.get() });
    }
    std::unique_ptr<TBaseShape> set(cad.NewShape(soWallset));
    std::unique_ptr<TBaseShape> door(cad.NewShape(soDoor));
    std::unique_ptr<TBaseShape> polyline(cad.NewShape(soPolyLine));
    // If the set is not a TWallSet, wallset-with-door.bin is left out, and the door goes into the
    // last file without its points.
    if (auto *walls = dynamic_cast<TWallSet *>(set.get())) {
        auto *wall = NewShapeObject<TWall>(&cad);
        wall->FDicke = 0.24;
        wall->AddPoint(MyPoint(0, 0));
        wall->AddPoint(MyPoint(4, 0));
        walls->AddWall(wall, false);
        door->AddPoint(MyPoint(0, 0));
        door->AddPoint(MyPoint(1, 0));
        door->FDistToPivot = 1;
        door->FLaenge = 1;
        wall->AddShapeOnWall(door.get());
        // Only the set is passed on; the door belongs to the record through the wall it was placed
        // on.
        write("wallset-with-door.bin", { set.get() });
    }
    polyline->AddPoint(MyPoint(0, 0));
    polyline->AddPoint(MyPoint(3, 2));
    write("door-then-polyline.bin", { door.get(), polyline.get() });
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds <corpus folder>\n");
        return 2;
    }
    // Has to come before the seeds, because fonts, pictures with a painter and the plan's shapes
    // need the application object. Root has to be set before them too, since save() builds each
    // path from it.
    fuzzsupport::StartApplication();
    Root = QString::fromLocal8Bit(argv[1]);
    syncSeeds();
    planSeeds();
    hatchSeeds();
    connectionSeeds();
    lastUsedSeeds();
    registerBufferSeeds();
    registerFileSeeds();
    settingsSeeds();
    deviceLogSeeds();
    devicePictureSeeds();
    richTextDropSeeds();
    appDatabaseSeeds();
    planClipboardSeeds();
    return 0;
}
