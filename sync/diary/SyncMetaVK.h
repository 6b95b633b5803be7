#pragma once

#include "sync/core/Nullables.h"
#include "sync/core/SyncMetaItem.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>

// The construction diary's own meta items: books with their fixed groups and numberings,
// daily reports with their rubric groups, minutes and form reports with their sort data, and
// the helpers every diary storage builds its side of the comparison tree with, so that all
// sides carry the same groups under the same GUIDs.
namespace synchronisation {

class TSyncTreeData;

// Fixed GUIDs shared by every side (constant, so usable while the library is loaded).
inline constexpr QUuid VarnokCapsGuID { 0x9faa57e4, 0xe3e8, 0x8d47, 0x94, 0xa6, 0x30, 0xc9, 0x9c,
    0x48, 0xab, 0xb1 };
inline constexpr QUuid VarnokRepoHerrGuID { 0xa7f1e6c3, 0x4462, 0x4f5d, 0x92, 0x28, 0x27, 0x76,
    0xb4, 0xb2, 0xdf, 0x3c };
inline constexpr QUuid VarnokRepoLeitGuID { 0x61546a96, 0x46a2, 0x49c7, 0xb5, 0x98, 0xec, 0x31,
    0x73, 0x49, 0x97, 0xe4 };
inline constexpr QUuid VarnokRepoSigeGuID { 0xe15c615c, 0xf852, 0x49a8, 0x85, 0xc3, 0x99, 0x47,
    0x0a, 0xe9, 0x85, 0x45 };
// Each company item replaces the first 32 bits by the company's ID.
inline constexpr QUuid VarnokCompanyListGuID { 0x33c6ed98, 0x2274, 0x461a, 0xbd, 0x6e, 0x43,
    0xed, 0xb9, 0xda, 0x97, 0x55 };

// Group and item types of the diary's meta trees.
enum : std::int32_t {
    vkMetaBooks = 1000,
    vkMetaCaps = 10004,
    vkMetaRepos = 10005,
    vkMetaTalks = 10006,
    vkMetaMore = 10007,
    vkMetaBookFiles = 10008,
    vkMetaContacts = 10010,
    vkMetaCompanies = 10099,
    vkMetaRubrikFiles = 10106,
    vkMetaRubrikAlge = 10150,
    vkMetaRubrikLast = 10165,
    vkMetaTalkDats = 10221,
    vkMetaTalkPics = 10222,
    vkMetaTalkMail = 10227,
    vkMetaMVRoot = 10300,
    vkMetaMVPlans = 10301,
    vkMetaMVItems = 10302,
};

// What the minutes records (10201 and 10210) tell their meta item and the host storage: the
// number as text (the 2014 records give their number in decimal), the date, and whether a
// merge changed the record.
class IVarnokTalkHead
{
public:
    virtual ~IVarnokTalkHead() = default;
    virtual QString TalkNumberText() const = 0;
    virtual TNullableDateTime TalkDate() const = 0;
    virtual bool TalkIsChanged() const = 0;
};

// The numbering of a book's reports or minutes.
class TSyncMetaNumbering
{
public:
    void Clear();
    // The running number of a name under this numbering's prefix and suffix and the double
    // marker " (n)"; false when the name holds no number.
    bool ParseNumber(const QString &Text, std::int32_t &Number, std::int32_t &Double) const;

    std::int32_t LastNum = 0;
    std::int32_t FillNum = 0;
    std::int32_t AutoNum = 0;
    QString Prefix;
    QString Suffix;
};

// Base of report, minutes and form-report items: what the sort list sorts them by, and the
// closed flag that makes the comparison row read-only on the host.
class TSyncMetaSortItem : public TSyncMetaItem, public ISyncMetaLockable
{
public:
    using TSyncMetaItem::TSyncMetaItem;

    bool IsLocked() const override { return FLocked; }

    platform::rtl::TDateTime SortDate() const { return FSortDate; }
    void SetSortDate(platform::rtl::TDateTime Value) { FSortDate = Value; }
    const QString &SortName() const { return FSortName; }
    void SetSortName(const QString &Value) { FSortName = Value; }
    bool Closed() const { return FLocked; }
    void SetClosed(bool Value) { FLocked = Value; }
    bool CompareNames(const TSyncMetaItem *Other, bool ProjectNumbers, bool &Renamed) const override;

protected:
    platform::rtl::TDateTime FSortDate = 0;
    QString FSortName;
    bool FLocked = false;
};

// A book: a diary (10001) or a form-report book (10400).
class TSyncMetaBook : public TSyncMetaItem
{
public:
    TSyncMetaBook(TDataInfo *DataInfos, bool LoadOnDemand, TSyncMetaItem *Parent, std::int32_t ID,
        std::int32_t Sort, const QUuid &GuID, const QString &Name, std::int32_t RepoNumLast,
        std::int32_t RepoNumFill, std::int32_t RepoNumAuto, const QString &RepoNumPrefix,
        const QString &RepoNumSuffix, std::int32_t TalkNumLast, std::int32_t TalkNumFill,
        std::int32_t TalkNumAuto, const QString &TalkNumPrefix, const QString &TalkNumSuffix,
        std::int32_t Opened, bool Bound);

    // The fixed groups (once; nothing when the reports group exists).
    void AddStaticChilds();
    // Both text stamps without milliseconds (0 or less: empty); the text item takes them.
    void SetTextEdits(platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit);

    bool Apply(TSyncFullData *FullData) override;
    TSyncTreeData *CreateTreeData(TSyncTreeData *Parent) override;
    void ApplyData(TSyncMetaItem *Target) override;
    TSyncMetaItem *CreateCopy(TSyncMetaItem *Parent) override;
    void Rename(const QStringList &NewNames) override;
    QString GetText(bool BlankName) const override;
    bool IsServerBoundBook() const override { return FServerBound; }
    bool IsBookOpenedElsewhere() const override { return FOpened; }
    bool CompareNames(const TSyncMetaItem *Other, bool ProjectNumbers, bool &Renamed) const override;
    void ApplyProductStamps() override;

    bool IsServerBound() const { return FServerBound; }
    const QString &Name() const { return FName; }
    const QString &ProjektNummer() const { return FProjektNummer; }
    void SetProjektNummer(const QString &Value);
    bool HasProjektNummer() const { return FHasProjektNummer; }
    bool Opened() const { return FOpened; }
    std::int32_t OpenedID() const { return FOpenedID; }
    TSyncMetaNumbering &RepoNumbering() const { return *FRepoNums; }
    TSyncMetaNumbering &TalkNumbering() const { return *FTalkNums; }
    TSyncMetaItem *TextItem() const { return FTextItem; }
    TSyncMetaItem *RepsRoot() const { return FRepsItem; }
    TSyncMetaItem *TlksRoot() const { return FTlksItem; }
    TSyncMetaItem *More() const { return FMoreItem; }
    TSyncMetaItem *ExFiles() const { return FFlesItem; }
    TSyncMetaItem *Contacts() const { return FKontItem; }
    TSyncMetaItem *MnglItms() const { return FMnglItms; }
    TSyncMetaItem *MnglPlns() const { return FMnglPlns; }
    bool HasDataEx2() const { return FHasDataEx2; }
    void SetHasDataEx2(bool Value) { FHasDataEx2 = Value; }
    const TNullableDateTime &MyTextEdit() const { return FMyTextEdit; }
    const TNullableDateTime &PcTextEdit() const { return FPcTextEdit; }

private:
    void rebuildText();
    void applyText(TSyncFullData *Text);

    bool FServerBound = false;
    QString FName;
    QString FProjektNummer;
    bool FOpened = false;
    bool FHasProjektNummer = false;
    std::int32_t FOpenedID = 0;
    std::unique_ptr<TSyncMetaNumbering> FRepoNums;
    std::unique_ptr<TSyncMetaNumbering> FTalkNums;
    TSyncMetaItem *FTextItem = nullptr;
    TSyncMetaItem *FRepsItem = nullptr;
    TSyncMetaItem *FTlksItem = nullptr;
    TSyncMetaItem *FMoreItem = nullptr;
    TSyncMetaItem *FFlesItem = nullptr;
    TSyncMetaItem *FKontItem = nullptr;
    TSyncMetaItem *FMnglItms = nullptr;
    TSyncMetaItem *FMnglPlns = nullptr;
    bool FHasDataEx2 = false;
    TNullableDateTime FMyTextEdit;
    TNullableDateTime FPcTextEdit;
};

// A daily report (10100) with its rubric groups.
class TSyncMetaRepo : public TSyncMetaSortItem
{
public:
    TSyncMetaRepo(TSyncMetaItem *Parent, std::int64_t ID, std::int32_t Sort,
        platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit, const QUuid &GuID,
        const QString &Name, platform::rtl::TDateTime Date, platform::rtl::TDateTime From,
        platform::rtl::TDateTime Till, std::int32_t Closed, platform::rtl::TDateTime SortDate);
    // Date as "dd.mm.yyyy" (or the other forms ParseDateText reads), times as "hh:mm".
    TSyncMetaRepo(TSyncMetaItem *Parent, std::int64_t ID, std::int32_t Sort,
        platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit, const QUuid &GuID,
        const QString &Name, const QString &Date, const QString &From, const QString &Till,
        std::int32_t Closed, platform::rtl::TDateTime SortDate);

    void SetTimeEdits(platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit);
    void SetNumEdits(platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit);

    bool Apply(TSyncFullData *FullData) override;
    void ApplyData(TSyncMetaItem *Target) override;
    TSyncMetaItem *CreateCopy(TSyncMetaItem *Parent) override;
    void Rename(const QStringList &NewNames) override;
    QString GetText(bool BlankName) const override;
    void ApplyProductStamps() override;

    bool HasDataEx1() const { return FHasDataEx1; }
    void SetHasDataEx1(bool Value) { FHasDataEx1 = Value; }
    const TNullableDateTime &MyNumEdit() const { return FMyNumEdit; }
    const TNullableDateTime &PcNumEdit() const { return FPcNumEdit; }
    const TNullableDateTime &MyErfEdit() const { return FMyErfEdit; }
    const TNullableDateTime &PcErfEdit() const { return FPcErfEdit; }
    TSyncMetaItem *AlgeItem() const { return FAlgeItem; }
    TSyncMetaItem *TimeItem() const { return FTimeItem; }
    platform::rtl::TDateTime Date() const { return FDate; }
    platform::rtl::TDateTime From() const { return FFrom; }
    platform::rtl::TDateTime Till() const { return FTill; }

private:
    void init(platform::rtl::TDateTime Date, platform::rtl::TDateTime From,
        platform::rtl::TDateTime Till, std::int32_t Closed, platform::rtl::TDateTime SortDate,
        bool WithGroups);
    void rebuildText();

    bool FHasDataEx1 = false;
    TNullableDateTime FMyNumEdit;
    TNullableDateTime FPcNumEdit;
    TNullableDateTime FMyErfEdit;
    TNullableDateTime FPcErfEdit;
    TSyncMetaItem *FAlgeItem = nullptr;
    TSyncMetaItem *FTimeItem = nullptr;
    platform::rtl::TDateTime FDate = 0;
    platform::rtl::TDateTime FFrom = 0;
    platform::rtl::TDateTime FTill = 0;
};

// Meeting minutes: 10201 up to 2016, 10210 from 2017 with its seven groups.
class TSyncMetaTalk : public TSyncMetaSortItem
{
public:
    // TypeID 0 takes the type of the host year; any type but 0, 10201 and 10210 raises.
    TSyncMetaTalk(TSyncMetaItem *Parent, std::int64_t ID, std::int32_t Sort,
        platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit, const QUuid &GuID,
        const QString &Name, const QString &Date, std::int32_t Closed,
        platform::rtl::TDateTime SortDate, std::int32_t TypeID);

    bool Apply(TSyncFullData *FullData) override;
    void ApplyData(TSyncMetaItem *Target) override;
    TSyncMetaItem *CreateCopy(TSyncMetaItem *Parent) override;
    QString GetText(bool BlankName) const override;

    const QString &DateText() const { return FDate; }
    TSyncMetaItem *Dats() const { return FDats; }
    TSyncMetaItem *Pics() const { return FPics; }

private:
    void rebuildText();

    QString FDate;
    TSyncMetaItem *FDats = nullptr;
    TSyncMetaItem *FPics = nullptr;
    TSyncMetaItem *FHerr = nullptr;
    TSyncMetaItem *FLeit = nullptr;
    TSyncMetaItem *FFirm = nullptr;
    TSyncMetaItem *FMore = nullptr;
    TSyncMetaItem *FMail = nullptr;
};

// A form report (10401).
class TSyncMetaVHB411Repo : public TSyncMetaSortItem
{
public:
    TSyncMetaVHB411Repo(TSyncMetaItem *Parent, std::int64_t ID, std::int32_t Sort,
        const QUuid &GuID, platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit,
        const QString &Text, platform::rtl::TDateTime Date, const QString &Time,
        std::int32_t Closed);

    void ApplyData(TSyncMetaItem *Target) override;
    TSyncMetaItem *CreateCopy(TSyncMetaItem *Parent) override;

    const QString &Time() const { return FTime; }

private:
    void rebuildText();

    QString FTime;
};

// The report's persons (types 10102 to 10104, sorts 1 to 3); without GUID the type's fixed one.
TSyncMetaItem *CreateRepoHerrItem(TSyncMetaItem *Parent, std::int64_t ID,
    platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit, const QUuid &GuID);
TSyncMetaItem *CreateRepoHerrItem(TSyncMetaItem *Parent, std::int64_t ID,
    platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit);
TSyncMetaItem *CreateRepoLeitItem(TSyncMetaItem *Parent, std::int64_t ID,
    platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit, const QUuid &GuID);
TSyncMetaItem *CreateRepoLeitItem(TSyncMetaItem *Parent, std::int64_t ID,
    platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit);
TSyncMetaItem *CreateRepoSigeItem(TSyncMetaItem *Parent, std::int64_t ID,
    platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit, const QUuid &GuID);
TSyncMetaItem *CreateRepoSigeItem(TSyncMetaItem *Parent, std::int64_t ID,
    platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit);
TSyncMetaItem *CreateMVMarkerItem(TSyncMetaItem *Parent, std::int64_t ID, std::int32_t Sort,
    platform::rtl::TDateTime MyEdit, platform::rtl::TDateTime PcEdit, const QUuid &GuID,
    const QString &DisplayText, std::int32_t TagInt, std::int32_t TagVer);
TSyncMetaItem *CreateCapsItem(TSyncMetaItem *Parent, const QUuid &TagGuID,
    const QString &TagText, std::int64_t ID, platform::rtl::TDateTime Edit);
// The company list of a host before 2015: the root item and one item per [Firmen] row of the
// global host context's content database.
TSyncMetaItem *CreateCompanyList();
// The company list entry text: "<firm> <firm2>: <name>, <first name>".
QString CompanyText(
    const QString &Firma, const QString &Firma2, const QString &Name, const QString &Vorname);
TSyncMetaItem *CreateRubrikGroup(std::int32_t TypeID, TSyncMetaItem *Report);
// FormatDateTime of a value by the current regional settings, written directly from the
// value's parts for patterns of numbers and separators.
QString FormatRegionalDateTime(const QString &Pattern, platform::rtl::TDateTime Value);
// The report's group of a rubric number (0 to 14, 18); nullptr for other numbers.
TSyncMetaItem *GetRubrikRoot(TSyncMetaItem *Report, std::int32_t RubrikID);
std::int32_t CountLocalItems(TSyncTreeData *Row, std::int32_t TypeID);
TSyncTreeData *FindParentBook(TSyncTreeData *Row, std::int32_t TypeID, bool IncludeSelf);
TSyncTreeData *FindAnyParentBook(TSyncTreeData *Row, bool IncludeSelf);
TSyncMetaBook *FindParentMetaBook(TSyncMetaItem *Item, bool IncludeSelf);

} // namespace synchronisation
