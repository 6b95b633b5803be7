/*
 * Builds input for format tests along two paths and turns results into comparable text. buildTree
 * makes a tree in memory that WriteIndex can turn into bytes, while Bytes chains appends that
 * spell a file out value by value, so that a reader can be tested without the writer. What a parse
 * leaves is flattened by dump into indented lines, and parsedIndex does the same for a chosen
 * stream type, including the failure case. registerDiary must run before trees are built or
 * parsed, and the host year in force at that moment decides which parts buildTree adds. LogScope
 * swaps the process-wide log sink for a recording one as long as it lives.
 */
#pragma once

// Meta trees and file bytes for the tests and the benchmark of the Dropbox folder's formats:
// a diary tree with every kind of index item, a dump of a tree that two trees compare by, and
// the blocks of the folder's files put together by hand from the format's tables.
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/diary/DropBoxFormat.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncLog.h"
#include "sync/utils/SyncUtiles.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QtEndian>

#include <cstdint>
#include <cstring>
#include <memory>

namespace dropboxtest {

using platform::rtl::TDateTime;
using namespace synchronisation;

// Whole days since 30 December 1899 plus the time as a fraction of a day. On day zero only the
// fraction is left: at(1899, 12, 30, 7, 30, 0) is 27000 / 86400 = 0.3125, which is how buildTree
// passes pure times of day.
inline TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return double(QDate(1899, 12, 30).daysTo(QDate(y, mo, d))) + (h * 3600 + mi * 60 + s) / 86400.0;
}

// Sets process-wide state: the type table that TDataInfo::Get looks types up in, and the language.
// Each test calls it first, since newBook depends on the table.
inline void registerDiary()
{
    RegisterVarnokDataInfos();
    SetLanguage(SyncLanguageGerman);
}

// Little-endian values and blocks, as the format's tables lay them out.
struct Bytes
{
    // The buffer only grows at its end. Each append returns the object itself, so the order of a
    // call chain is the order of the bytes.
    QByteArray b;
    template <typename T> Bytes &num(T v)
    {
        // Writes exactly sizeof(T) bytes whatever the byte order of the host, so the argument type
        // sets the width in the file; i32 and i64 exist to fix that type at the call.
        char raw[sizeof(T)];
        qToLittleEndian(v, raw);
        b.append(raw, sizeof(T));
        return *this;
    }
    Bytes &i32(std::int32_t v) { return num(v); }
    Bytes &i64(std::int64_t v) { return num(v); }
    Bytes &f32(float v)
    {
        // Copies the bit pattern into an integer of the same size, so that the float goes through
        // the same little-endian path and is not converted to a whole number.
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        return num(u);
    }
    Bytes &f64(double v)
    {
        // Same route as f32, with eight bytes.
        std::uint64_t u;
        std::memcpy(&u, &v, 8);
        return num(u);
    }
    Bytes &byte(std::uint8_t v)
    {
        b.append(char(v));
        return *this;
    }
    Bytes &str(const QString &s)
    {
        // The count in front is the number of UTF-8 bytes, not of characters: one umlaut counts 2.
        // No terminator follows, and an empty or null string is just a count of 0.
        const QByteArray u = s.toUtf8();
        i32(std::int32_t(u.size()));
        b.append(u);
        return *this;
    }
    // A null GUID becomes an empty text, four zero bytes in the file, and not a text full of
    // zeros.
    Bytes &guid(const QUuid &g) { return str(g.isNull() ? QString() : GuIDToText(g)); }
    // The 7-byte time stamp; 0 is the 2-byte empty stamp.
    Bytes &stamp(TDateTime v)
    {
        // Must come before the date arithmetic, which would otherwise write 0 as 30 December 1899
        // in seven bytes.
        if (v == 0)
            return num(std::int16_t(-32768));
        // The half second rounds to the nearest whole second, as a time such as 08:00 is a third
        // of a day and has no exact double; plain truncation could give 07:59:59. The split into
        // days and seconds below holds for values from 0 upwards.
        const qint64 secs = qint64(v * 86400.0 + 0.5);
        const QDate d = QDate(1899, 12, 30).addDays(secs / 86400);
        const qint64 s = secs % 86400;
        num(std::int16_t(d.year()));
        // Splits the seconds of the day: 27015 gives 27015 / 3600 = 7, 27015 / 60 % 60 = 30 and
        // 27015 % 60 = 15, so 07:30:15.
        return byte(d.month()).byte(d.day()).byte(s / 3600).byte(s / 60 % 60).byte(s % 60);
    }
    Bytes &block(std::int32_t tag, const Bytes &payload = Bytes())
    {
        // The size covers the payload alone, not the eight bytes of tag and size. A block without
        // payload is therefore eight bytes long with size 0.
        i32(tag).i32(std::int32_t(payload.b.size()));
        b.append(payload.b);
        return *this;
    }
    Bytes &raw(const QByteArray &more)
    {
        // Adds bytes with no tag or size, for joining finished pieces and for files whose sizes
        // are meant to be wrong.
        b.append(more);
        return *this;
    }
};

// The two blocks a diary record needs at least: its head (GUID text, sort, both stamps) and
// its end.
inline Bytes recordBlocks(const QUuid &GuID, std::int32_t Sort, TDateTime MyEdit, TDateTime PcEdit)
{
    Bytes b;
    // The payload is built in its own Bytes first, because block needs its final length before it
    // writes the size.
    b.block(600000, Bytes().guid(GuID).i32(Sort).f64(MyEdit).f64(PcEdit));
    b.block(610000);
    return b;
}

inline QUuid guidOf(int N)
{
    // N fills the last group as twelve decimal digits, which are valid hex digits too: guidOf(12)
    // ends in 000000000012. Different N give different GUIDs, and the fixed first group keeps
    // guidOf(0) from being null.
    return QUuid(QStringLiteral("{6a0e0000-0000-4000-8000-%1}").arg(N, 12, 10, QLatin1Char('0')));
}

// ---- trees ---------------------------------------------------------------------------------

struct TreeOptions
{
    // These counts multiply. The defaults give one book with two reports, and in each report one
    // record with one picture for each rubric group that takes records.
    int Books = 1;
    int ReportsPerBook = 2;
    int RecordsPerRubric = 1;
    int PicturesPerRecord = 1;
    int RubricsPerReport = 15; // rubric groups with records, from the first
    bool Everything = true; // minutes, defects, form reports, contacts, rubric 18, files
};

inline TSyncMetaItem *childOfType(TSyncMetaItem *Parent, std::int32_t TypeID)
{
    // Looks at direct children only and returns the first match. A null Parent ends the loop at
    // once and gives null, so lookups can be nested.
    for (int i = 0; Parent && i < Parent->ItemCount(); ++i)
        if (Parent->Items(i)->TypeID() == TypeID)
            return Parent->Items(i);
    return nullptr;
}

inline TSyncMetaBook *newBook(
    TSyncMetaItem *Parent, std::int32_t Type, int Sort, const QUuid &GuID, const QString &Name)
{
    // The book is handed its parent here and the callers in the tests keep only the root in a
    // unique_ptr, so the returned pointer is for use, not for deleting.
    auto *book = new TSyncMetaBook(TDataInfo::Get(Type), false, Parent, 0, Sort, GuID, Name, 0, 0,
        0, QString(), QString(), 0, 0, 0, QString(), QString(), 0, false);
    // Must happen before the book is returned: buildTree goes straight on to groups such as
    // RepsRoot() and hangs its items under them.
    book->AddStaticChilds();
    return book;
}

// A tree as the storages make it: under the root a books group with diary books (reports
// with every rubric, persons, files, pictures; 2014 or 2017 minutes by the host year; defects
// with plans, pictures and markers; contacts) and, with Everything, a form-report book.
inline TSyncMetaItem *buildTree(TSyncMetaItem *Root, const TreeOptions &Options)
{
    // GUIDs are numbered in order of creation, and each creating call below takes just one, so the
    // order in which arguments are evaluated cannot change them. An item added in the middle
    // shifts the GUIDs of those after it.
    int n = 1;
    auto next = [&] { return guidOf(n++); };
    // Spreads k over 2023 with the day capped at 28, so that each month has it. For k = 30 the
    // result is 3 July 2023, 06:30:30. Stamps differ between neighbours but are not unique.
    auto stampOf
        = [&](int k) { return at(2023, 1 + k % 12, 1 + k % 28, k % 24, k % 60, (k * 7) % 60); };
    TSyncMetaItem *books = TSyncMetaItem::CreateDummy(Root, vkMetaBooks, 0, 0);
    // The host year is asked here and again for the form reports, so a test has to set it before
    // it builds the tree.
    const bool y2015 = TAppContext::MinYear(2015);
    const bool y2017 = TAppContext::MinYear(2017);
    for (int b = 0; b < Options.Books; ++b) {
        TSyncMetaBook *book = newBook(books, vkBook, b, next(), QStringLiteral("Haus %1").arg(b));
        book->SetProjektNummer(QStringLiteral("P-%1").arg(b));
        book->SetTextEdits(stampOf(b + 1), stampOf(b + 2));
        book->SetHasDataEx2(true);
        for (int r = 0; r < Options.ReportsPerBook; ++r) {
            // Keeps the stamps of different books apart: report 2 of book 1 uses k = 1002.
            const int k = b * 1000 + r;
            // Date, start and end vary independently of the stamps: report 1 is dated 2 February
            // 2022. Start and end lie on day zero and so carry only a time of day.
            auto *report = new TSyncMetaRepo(book->RepsRoot(), 0, r, stampOf(k), stampOf(k + 1),
                next(), QString::number(r + 1), at(2021 + r % 5, 1 + r % 12, 1 + r % 28),
                at(1899, 12, 30, 7, 30, 0), at(1899, 12, 30, 16, 45, 15), r % 2, 0);
            report->SetNumEdits(stampOf(k + 2), stampOf(k + 3));
            report->SetTimeEdits(stampOf(k + 4), 0);
            report->SetHasDataEx1(true);
            CreateRepoHerrItem(report->AlgeItem(), 0, stampOf(k + 5), stampOf(k + 6));
            CreateRepoSigeItem(report->AlgeItem(), 0, stampOf(k + 7), 0);
            // Starts at child 1, so the index i is also the number that RubricsPerReport is
            // compared with.
            for (int i = 1; i < report->ItemCount(); ++i) {
                TSyncMetaItem *group = report->Items(i);
                if (group->TypeID() == vkMetaRubrikLast && !Options.Everything)
                    continue;
                // A group that takes no records has no positive child type; the loop condition
                // then fails at once and the group stays empty.
                const std::int32_t child = group->DataInfo()->ChildTypeID();
                for (int c = 0;
                     child > 0 && i <= Options.RubricsPerReport && c < Options.RecordsPerRubric;
                     ++c) {
                    TSyncMetaItem *record
                        = TSyncMetaItem::CreateItem(group, child, 0, c, stampOf(k + c),
                            stampOf(k + c + 3), next(), QStringLiteral("Eintrag %1").arg(c));
                    // Pictures hang under their record and have 0 as their second stamp, which
                    // puts unset times into the tree.
                    for (int p = 0; p < Options.PicturesPerRecord; ++p)
                        TSyncMetaItem::CreateItem(record, vkBild, 0, p, stampOf(k + p), 0, next(),
                            QStringLiteral("Bild %1").arg(p));
                }
                // The group before the last one gets a picture directly, with no record between.
                // It stands outside the record loop, so it does not depend on RubricsPerReport or
                // RecordsPerRubric.
                if (group->TypeID() == vkMetaRubrikLast - 1)
                    TSyncMetaItem::CreateItem(group, vkBild, 0, 0, stampOf(k), stampOf(k), next(),
                        QStringLiteral("Weiteres Bild"));
                // At most one file per report, in the third group. ItemCount is checked before
                // Items(0) is touched.
                if (Options.Everything && group->ItemCount() > 0
                    && group->Items(0)->TypeID() == vkMetaRubrikFiles && i == 3)
                    TSyncMetaFile::CreateRepoFile(group->Items(0), 0, stampOf(k), stampOf(k + 1),
                        next(), QStringLiteral("Plan.pdf"), QString());
            }
        }
        if (!Options.Everything)
            continue;
        if (y2017) {
            auto *talk = new TSyncMetaTalk(book->TlksRoot(), 0, 0, stampOf(3), stampOf(4), next(),
                QStringLiteral("1"), QStringLiteral("01.06.2021"), 1, at(2021, 6, 1), vkTalk2017);
            // In the newer minutes the entries lie in groups: one item under Dats() with a picture
            // of its own, and a second picture directly under Pics().
            TSyncMetaItem *item = TSyncMetaItem::CreateItem(talk->Dats(), vkTalkItem2017, 0, 0,
                stampOf(5), stampOf(6), next(), QStringLiteral("TOP 1"));
            TSyncMetaItem::CreateItem(
                item, vkTalkBild2017, 0, 0, stampOf(7), 0, next(), QStringLiteral("Foto"));
            TSyncMetaItem::CreateItem(talk->Pics(), vkTalkBild2017, 0, 1, stampOf(8), stampOf(9),
                next(), QStringLiteral("Foto 2"));
            // Pairs five groups with five person types by adding g to both constants, so both
            // number ranges have to stay consecutive and in the same order.
            for (int g = 0; g < 5; ++g)
                TSyncMetaItem::CreateItem(childOfType(talk, vkMetaTalkDats + 2 + g), vkTalkHerr + g,
                    0, g, stampOf(10 + g), stampOf(11 + g), next(),
                    QStringLiteral("Person %1").arg(g));
        } else {
            // The older minutes have no groups in between: item and picture are direct children.
            auto *talk = new TSyncMetaTalk(book->TlksRoot(), 0, 0, stampOf(3), stampOf(4), next(),
                QStringLiteral("7"), QStringLiteral("01.06.2014"), 0, at(2014, 6, 1), vkTalk2014);
            TSyncMetaItem::CreateItem(
                talk, vkTalkItem, 0, 0, stampOf(5), stampOf(6), next(), QStringLiteral("TOP 1"));
            TSyncMetaItem::CreateItem(
                talk, vkTalkBild, 0, 1, stampOf(7), 0, next(), QStringLiteral("Foto"));
        }
        if (y2015) {
            for (int p = 0; p < 2; ++p)
                TSyncMetaItem::CreateItem(book->MnglPlns(), vkMVPlan, 0, p, stampOf(20 + p),
                    stampOf(21 + p), next(), QStringLiteral("EG %1").arg(p));
            TSyncMetaItem *defect = TSyncMetaItem::CreateItem(book->MnglItms(), vkMVMangel, 0, 4,
                stampOf(22), stampOf(23), next(), QStringLiteral("1 - Riss"));
            TSyncMetaItem::CreateItem(
                defect, vkMVBild, 0, 0, stampOf(24), 0, next(), QStringLiteral("Riss.jpg"));
            CreateMVMarkerItem(
                defect, 0, 1, stampOf(25), stampOf(26), next(), QStringLiteral("M1"), 7, 0);
            for (int c = 0; c < 2; ++c)
                TSyncMetaItem::CreateItem(book->Contacts(), vkKontakt, 0, c, stampOf(27 + c),
                    stampOf(28 + c), next(), QStringLiteral("Bau GmbH: Muster %1").arg(c));
        }
    }
    // Stands outside the book loop, so there is one form book however many diary books exist. Its
    // sort is Options.Books, which places it behind them: with two books, 0 and 1, it gets 2.
    if (Options.Everything && TAppContext::MinYear(2019)) {
        TSyncMetaBook *book
            = newBook(books, vkBookVHB411, Options.Books, next(), QStringLiteral("Formulare"));
        auto *report = new TSyncMetaVHB411Repo(book->RepsRoot(), 0, 0, next(), stampOf(30),
            stampOf(31), QStringLiteral("Abnahme"), at(2022, 3, 4), QStringLiteral("10:15"), 1);
        TSyncMetaItem::CreateItem(
            report, vkVHB411Data, 0, 0, stampOf(32), stampOf(33), next(), QStringLiteral("Zeile"));
    }
    // The result is the books group, not the root that was passed in.
    return books;
}

// One line per item, in tree order: what the index carries of it.
inline QString lineOf(const TSyncMetaItem *Item, int Depth)
{
    // Two spaces per level, then the type number. checkIndex recognises books by this beginning,
    // so a change here must be made there too. Six decimals of a day are under a tenth of a
    // second, enough to show a difference of one second. DisplayText goes in last, so a percent
    // sign in it is not taken for a placeholder.
    QString line = QString(Depth * 2, u' ')
        + QStringLiteral("%1 %2 sort=%3 my=%4 pc=%5 \"%6\"")
              .arg(Item->TypeID())
              .arg(GuIDToText(Item->GuID()))
              .arg(Item->Sort())
              .arg(Item->MyEditTime(), 0, 'f', 6)
              .arg(Item->PcEditTime(), 0, 'f', 6)
              .arg(Item->DisplayText());
    // Types with fields of their own add them here; for other items the common part is the whole
    // line.
    if (auto *book = dynamic_cast<const TSyncMetaBook *>(Item)) {
        line += QStringLiteral(" name=%1 pn=%2 ex2=%3 text=%4/%5")
                    .arg(book->Name(), book->ProjektNummer())
                    .arg(book->HasDataEx2())
                    .arg(book->MyTextEdit().GetValue(), 0, 'f', 6)
                    .arg(book->PcTextEdit().GetValue(), 0, 'f', 6);
    } else if (auto *repo = dynamic_cast<const TSyncMetaRepo *>(Item)) {
        line += QStringLiteral(" date=%1 from=%2 till=%3 closed=%4 ex1=%5 num=%6/%7 erf=%8/%9")
                    .arg(repo->Date(), 0, 'f', 6)
                    .arg(repo->From(), 0, 'f', 6)
                    .arg(repo->Till(), 0, 'f', 6)
                    .arg(repo->Closed())
                    .arg(repo->HasDataEx1())
                    .arg(repo->MyNumEdit().GetValue(), 0, 'f', 6)
                    .arg(repo->PcNumEdit().GetValue(), 0, 'f', 6)
                    .arg(repo->MyErfEdit().GetValue(), 0, 'f', 6)
                    .arg(repo->PcErfEdit().GetValue(), 0, 'f', 6);
    } else if (auto *talk = dynamic_cast<const TSyncMetaTalk *>(Item)) {
        line += QStringLiteral(" name=%1 date=%2 closed=%3")
                    .arg(talk->SortName(), talk->DateText())
                    .arg(talk->Closed());
    } else if (auto *form = dynamic_cast<const TSyncMetaVHB411Repo *>(Item)) {
        line += QStringLiteral(" name=%1 date=%2 time=%3 closed=%4")
                    .arg(form->SortName())
                    .arg(form->SortDate(), 0, 'f', 6)
                    .arg(form->Time())
                    .arg(form->Closed());
    }
    if (Item->TypeID() == vkMVMarker)
        line += QStringLiteral(" tag=%1").arg(Item->TagInt());
    return line;
}

inline void dumpInto(const TSyncMetaItem *Item, int Depth, QStringList &Lines)
{
    // The parent's line comes before those of its children. A tree that holds only the first books
    // therefore dumps to a prefix of the full tree's lines, which checkIndex relies on.
    Lines << lineOf(Item, Depth);
    for (int i = 0; i < Item->ItemCount(); ++i)
        dumpInto(Item->Items(i), Depth + 1, Lines);
}

inline QStringList dump(const TSyncMetaItem *Item)
{
    QStringList lines;
    // A null item gives an empty list, which differs from the dump of any item, since that has at
    // least one line.
    if (Item)
        dumpInto(Item, 0, lines);
    return lines;
}

// The same bytes, read only through the stream's own calls: the common reads of every value,
// none of the readers' shortcuts through memory.
class TCallsStream : public platform::rtl::TMemoryStream
{
public:
    using platform::rtl::TMemoryStream::TMemoryStream;
};

// The dump of the tree parsed from Index, or the text of the error the parse raised and the
// count of the root's children after it.
template <class Stream> QStringList parsedIndex(const QByteArray &Index)
{
    std::unique_ptr<TSyncMetaItem> root(TSyncMetaItem::CreateRoot(nullptr));
    Stream stream(Index);
    TDropBoxRecordCache cache;
    try {
        TDropBoxFormats(cache, nullptr).ParseIndex(stream, root.get());
    } catch (const std::exception &e) {
        // A failure comes back as two lines instead of an exception, so two stream types can be
        // compared by one equality check for success and failure alike. A count other than 0 shows
        // that the failed parse left items behind.
        return { QStringLiteral("raised: ") + QString::fromUtf8(e.what()),
            QString::number(root->ItemCount()) };
    }
    return dump(root.get());
}

inline int countItems(const TSyncMetaItem *Item)
{
    // Counts the item itself, so a leaf gives 1. Item must not be null.
    int count = 1;
    for (int i = 0; i < Item->ItemCount(); ++i)
        count += countItems(Item->Items(i));
    return count;
}

// Keeps the log entries of the library.
class LogCapture : public ISyncLogSink
{
public:
    // Answers yes, so callers that ask first send their debug entries as well.
    bool DebugLogging() const override { return true; }
    void Log(TSyncLogLevel Level, const QString &Caption, const QString &Text) override
    {
        // Entries may come from several threads. Both lists grow under one lock, so the same index
        // in each belongs to the same call.
        QMutexLocker lock(&FMutex);
        // Caption and Text are put in by one call, so a placeholder inside the caption is not
        // replaced by the text.
        Entries << QStringLiteral("%1|%2|%3").arg(int(Level)).arg(Caption, Text);
        Captions << Caption;
    }
    void LogEx(TSyncLogLevel Level, const QString &Caption, const std::exception &Ex,
        const QString &) override
    {
        // Takes no lock of its own: Log locks, and a QMutex locked twice by one thread would hang.
        Log(Level, Caption, QString::fromUtf8(Ex.what()));
    }
    // Read without the lock, so look at the lists only once the logging work has ended.
    QStringList Entries;
    QStringList Captions;

private:
    QMutex FMutex;
};

struct LogScope
{
    LogScope()
        : Sink(std::make_shared<LogCapture>())
    {
        SetSyncLogSink(Sink);
    }
    // Sets no sink at all rather than the earlier one, so scopes should not be nested: the end of
    // the inner one would also silence the outer one.
    ~LogScope() { SetSyncLogSink(nullptr); }
    std::shared_ptr<LogCapture> Sink;
};

} // namespace dropboxtest
