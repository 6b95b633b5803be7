/*
 * Defines byte-sized enumerations, a one-byte set of change kinds and a tree of exception classes.
 * The set uses an enumerator's ordinal as its bit position, so reordering the change kinds alters
 * the meaning of every byte made from a set. The exceptions share one base class, so a handler for
 * ESyncException catches them all and must stand after handlers for the derived ones. The
 * constructors that compose their own message are defined in the source file; the rest are inline.
 */
#pragma once

#include "platform/rtl/Exception.h"

#include <QString>

#include <cstdint>
#include <initializer_list>

// The vocabulary every part of the synchronisation library shares: sides, trees, storage
// kinds, selection, status and change sets, and the library's exception classes. The
// enumerators keep their ordinals (0 upwards in declaration order).
namespace synchronisation {

enum TSyncSide : std::uint8_t { syncSideLocal, syncSideOther };
// syncTreeAll has no matching side, so SideToTree never returns it.
enum TSyncTree : std::uint8_t { syncTreeLocal, syncTreeOther, syncTreeAll };
enum TSyncStorageType : std::uint8_t {
    syncLocal,
    syncCloud,
    syncUSBApple,
    syncUSBDroid,
    syncNetwork,
    syncBackup,
    syncFile
};
enum TActionType : std::uint8_t { atNone, atAsynchronous, atSynchronous };
enum TSyncFindType : std::uint8_t {
    syncFindCompleated,
    syncFindSelected,
    syncFindKonflikte,
    syncFindLocalDeleted,
    syncFindOtherDeleted,
    syncFindIgnored,
    syncFindUnsupported,
    syncFindNone
};
enum TSyncEdit : std::uint8_t { editMy, editPc, editBoth };
enum TSyncCapsResult : std::uint8_t {
    syncCapsNone,
    syncCapsApplyed,
    syncLoadCreated,
    syncLoadDefault
};
// The status pass picks between one and two buttons per row, and uses bhNone as the hint before
// the buttons are refreshed.
enum TSelectButtons : std::uint8_t { sbNone, sbOne, sbTwo };
enum TSelectBtnHint : std::uint8_t { bhNone, bhInUse };
enum TSyncServerRegistrationState : std::uint8_t {
    syncSRSNotSupported,
    syncSRSAlredyRegistred,
    syncSRSOk,
    syncSRSRefresh,
    syncSRSError
};
enum TSyncSelectType : std::uint8_t {
    syncNotSelected,
    syncSelectLocal,
    syncSelectOther,
    syncDeleteLocal,
    syncDeleteOther
};
enum TSyncSelectIcon : std::uint8_t {
    syncSelIcoNone,
    syncSelIcoSelect,
    syncSelIcoDelete,
    syncSelIcoBoth
};
enum TSyncSelectSide : std::uint8_t { syncOnNone, syncOnLocal, syncOnOther };
enum TSyncSelectFlag : std::uint8_t { syncToAuto, syncToLocal, syncToOther };
enum TSyncLoadState : std::uint8_t { lsPeeding, lsLoading, lsLoaded, lsFailed };
enum TSyncInitState : std::uint8_t {
    syncInitOK,
    syncInitConnectionProblem,
    syncInitDatabaseStateRestoring,
    syncInitDatabaseStateEmergency,
    syncInitDatabaseStateSuspect,
    syncInitDatabaseStateOffline,
    syncInitDatabaseStateOther,
    syncInitODBCDrivers,
    syncInitObjCiTunes,
    syncInitMissingDatabase,
    syncInitOpenTasks,
    syncInitOtherProblem,
    syncInitAppToOld
};
// The reason that goes with syncItmStat_Unsupported. The status pass resets it to
// syncUnsupported_Unknown, so that value also stands on rows that are supported.
enum TSyncUnsupport : std::uint8_t {
    syncUnsupported_Unknown,
    syncUnsupported_Readonly,
    syncUnsupported_Missing,
    syncUnsupported_Bound,
    syncUnsupported_Parent,
    syncUnsupported_Server,
    syncUnsupported_Error,
    syncUnsupported_InUse,
    syncUnsupported_File,
    syncUnsupported_GuID,
    syncUnsupported_Type,
    syncUnsupported_Vers
};
// The state of a row itself, apart from its children. Unknown is where each pass starts and
// remains if no rule could decide, so it must not be read as Identical.
enum TSyncItmStatus : std::uint8_t {
    syncItmStat_Unknown,
    syncItmStat_Unsupported,
    syncItmStat_RenamedLocal,
    syncItmStat_RenamedOther,
    syncItmStat_ChangedLocal,
    syncItmStat_ChangedOther,
    syncItmStat_DeletedLocal,
    syncItmStat_DeletedOther,
    syncItmStat_DeletedBoth,
    syncItmStat_OnlyLocal,
    syncItmStat_OnlyOther,
    syncItmStat_Identical,
    syncItmStat_Conflict,
    syncItmStat_Ignored
};
// The summary of what lies below a row. Unknown means the children are not loaded yet, and None
// means they were examined without finding a difference or there was nothing to examine. Empty has
// ordinal 0, so a zeroed value reads as Empty, not as Unknown.
enum TSyncCldStatus : std::uint8_t {
    syncCldStat_Empty,
    syncCldStat_Unknown,
    syncCldStat_ChangesLocal,
    syncCldStat_ChangesOther,
    syncCldStat_Mixed,
    syncCldStat_None
};
// The eight ordinals 0 to 7 fill the byte of TSyncItmChanges. A ninth enumerator would be lost, as
// 1 shifted by 8 is 256, which becomes 0 in a byte.
enum TSyncItmChange : std::uint8_t {
    syncItm_EditChange,
    syncItm_NodeChange,
    syncItm_NameChange,
    syncItm_SortChange,
    syncItm_DataChange,
    syncItm_ItemChange,
    syncItm_MetaChange,
    syncItm_FileChange
};

// A set of TSyncItmChange in one byte, bit n for ordinal n; the save mode of a full record.
class TSyncItmChanges
{
public:
    constexpr TSyncItmChanges() = default;
    // Bits are combined with OR, so order and duplicates make no difference. Node and sort change,
    // ordinals 1 and 3, give 2 | 8 = 10.
    constexpr TSyncItmChanges(std::initializer_list<TSyncItmChange> changes)
    {
        for (TSyncItmChange c : changes)
            FBits |= bit(c);
    }
    // Takes the byte as it is; every value is a valid set because all eight bits are in use.
    static constexpr TSyncItmChanges FromByte(std::uint8_t bits)
    {
        TSyncItmChanges set;
        set.FBits = bits;
        return set;
    }
    static constexpr TSyncItmChanges All() { return FromByte(0xFF); }

    constexpr std::uint8_t Byte() const { return FBits; }
    constexpr bool Contains(TSyncItmChange c) const { return FBits & bit(c); }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr void Include(TSyncItmChange c) { FBits |= bit(c); }
    // The complement is computed as int, so the cast cuts it back to a byte. Taking the sort
    // change out of 10 gives 10 & 0xF7 = 2.
    constexpr void Exclude(TSyncItmChange c) { FBits &= std::uint8_t(~bit(c)); }
    // Union of both sets; neither operand changes.
    constexpr TSyncItmChanges operator+(TSyncItmChanges o) const
    {
        return FromByte(FBits | o.FBits);
    }
    // Intersection: 10 * 24 leaves 8, the sort change that both sets hold.
    constexpr TSyncItmChanges operator*(TSyncItmChanges o) const
    {
        return FromByte(FBits & o.FBits);
    }
    constexpr bool operator==(const TSyncItmChanges &) const = default;

private:
    static constexpr std::uint8_t bit(TSyncItmChange c) { return std::uint8_t(1u << c); }
    std::uint8_t FBits = 0;
};

// syncSideLocal gives syncTreeLocal, syncSideOther gives syncTreeOther.
constexpr TSyncTree SideToTree(TSyncSide Side)
{
    // Any value other than syncSideLocal gives syncTreeOther.
    return Side == syncSideLocal ? syncTreeLocal : syncTreeOther;
}

// The library's exceptions. All carry a message; those below add the place or the file.
class ESyncException : public platform::rtl::Exception
{
public:
    using Exception::Exception;
};

// An error with the name of the function where it arose ("Class.Method(args)").
class ETextException : public ESyncException
{
public:
    // Both texts are taken by value and moved, so passing temporaries costs no copy.
    ETextException(QString Msg, QString Fkt)
        : ESyncException(std::move(Msg))
        , FFunctionName(std::move(Fkt))
    {
    }
    const QString &FunktionName() const { return FFunctionName; }

private:
    QString FFunctionName;
};

// This class and its siblings below add no data. They exist so that a handler can pick one kind of
// error by type.
class ETypeException : public ESyncException
{
public:
    using ESyncException::ESyncException;
};
class EYearException : public ESyncException
{
public:
    using ESyncException::ESyncException;
};
class EGuIDException : public ESyncException
{
public:
    using ESyncException::ESyncException;
};
class ERefsException : public ESyncException
{
public:
    using ESyncException::ESyncException;
};
class ELoadException : public ESyncException
{
public:
    using ESyncException::ESyncException;
};
class ESaveException : public ESyncException
{
public:
    using ESyncException::ESyncException;
};
class EEditException : public ESyncException
{
public:
    using ESyncException::ESyncException;
};

// Keeps the path apart from the message, so a handler can use it without taking the text apart.
class EFileException : public ESyncException
{
public:
    EFileException(QString Msg, QString Pth)
        : ESyncException(std::move(Msg))
        , FFilePath(std::move(Pth))
    {
    }
    const QString &FilePath() const { return FFilePath; }

private:
    QString FFilePath;
};

// A file that could not be found or opened; the text is in the library's current language.
class ELoadFileException : public EFileException
{
public:
    explicit ELoadFileException(const QString &FilePath);
};

// A file that could not be written; the text is in the library's current language.
class ESaveFileException : public EFileException
{
public:
    explicit ESaveFileException(const QString &FilePath);
};

// An app database whose version is outside the supported range.
class EAppVersionException : public ESyncException
{
public:
    // The wanted version comes first and the found one second. Both have the same type, so swapped
    // arguments compile and produce a wrong message.
    EAppVersionException(std::int32_t WantVersion, std::int32_t HasVersion);
    std::int32_t ExpectedVersion() const { return FExpectedVersion; }
    std::int32_t FoundVersion() const { return FFoundVersion; }

private:
    std::int32_t FExpectedVersion;
    std::int32_t FFoundVersion;
};

// Differs from its base only by type, as does the class after it. A handler for
// EAppVersionException placed earlier would catch both.
class EMinAppVersionException : public EAppVersionException
{
public:
    using EAppVersionException::EAppVersionException;
};

class EMaxAppVersionException : public EAppVersionException
{
public:
    using EAppVersionException::EAppVersionException;
};

// An error that must end the whole run.
class EFatalException : public ETextException
{
public:
    using ETextException::ETextException;
};

} // namespace synchronisation
