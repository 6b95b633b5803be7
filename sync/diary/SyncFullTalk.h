#pragma once

#include "sync/diary/SyncFullDataVK.h"
#include "sync/diary/SyncMetaVK.h"

#include <QString>

#include <cstdint>

// The meeting minutes of a book and their items, in both generations. Minutes of hosts up to
// year 2016 (2014 minutes) keep the attendees as free texts in the minutes row; minutes from
// year 2017 on (2017 minutes) carry a text number, a title, a closing state, a time span and
// attendees as rows of their own (SyncFullTalkPers.h). Both generations share the host table
// [BesprechungsProtokoll] in the main database; their items lie in the book's database.
namespace synchronisation {

// Blocks of the minutes' record streams.
enum : std::int32_t {
    vkTagTalkMain = 630000,
    // 2017 minutes: the closing state; 2014 minutes: the date as a time stamp; 2014 items:
    // the state.
    vkTagTalkMore = 630001,
    vkTagTalkTitle = 630002,
    vkTagTalkSpan = 630003,
    // The rich-text copies: the closing note of minutes; an item's discussed-with, content
    // and state.
    vkTagTalkRtf1 = 630101,
    vkTagTalkRtf2 = 630102,
    vkTagTalkRtf3 = 630103,
};

// Minutes of either generation: IsChanged is set by Equalise and cleared by Clear and by
// every load and save. The meta item and the host storage read number, date and the changed
// flag through the head.
class TSyncFullTalk : public TSyncFullDataVK, public IVarnokTalkHead
{
public:
    using TSyncFullDataVK::TSyncFullDataVK;
    using TSyncFullDataVK::Read;
    using TSyncFullDataVK::Write;

    void Clear() override;
    bool TalkIsChanged() const override { return IsChanged; }

    bool IsChanged = false;
};

// 2014 minutes (type 10201; app table protokolle). Written to hosts up to year 2016 only.
class TSyncFullTalk2014 : public TSyncFullTalk
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullTalk2014();

    void Load(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Save(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Load(TSyncOtherContext &Context, TSyncReferences &References) override;
    void Save(TSyncOtherContext &Context, TSyncReferences &References) override;
    QString GetDisplayText() const override;
    void Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode) override;
    void Clear() override;
    void Read_2014(TSyncDataContextVK *DataContext, platform::rtl::TStream &Stream) override;
    void Write(TSyncDataContextVK *DataContext, TSyncBinaryWriter &Writer) override;
    void Read(TSyncDataContextVK *DataContext, TSyncBinaryReader &Reader) override;
    using TSyncFullTalk::Read;
    using TSyncFullTalk::Write;
    QString TalkNumberText() const override { return QString::number(Nummer); }
    TNullableDateTime TalkDate() const override { return Datum; }

    std::int32_t Nummer = 0;
    TNullableDateTime Datum;
    QString Name;
    QString Vorhaben;
    QString Bauleiter;
    QString Bauherr;
    QString Firmen;
    QString Weitere;
    QString Notizen;
    QString Verteiler;
};

// An item of 2014 minutes (type 10202; host [BesprechungsProtokollDaten], app
// protokolldetails). The state exists on hosts from 2016 and in app databases from 12.
class TSyncFullTalkItem : public TSyncFullDataVK
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullTalkItem();

    void Load(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Save(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Load(TSyncOtherContext &Context, TSyncReferences &References) override;
    void Save(TSyncOtherContext &Context, TSyncReferences &References) override;
    QString GetDisplayText() const override;
    void Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode) override;
    void Clear() override;
    void Read_2014(TSyncDataContextVK *DataContext, platform::rtl::TStream &Stream) override;
    void Write(TSyncDataContextVK *DataContext, TSyncBinaryWriter &Writer) override;
    void Read(TSyncDataContextVK *DataContext, TSyncBinaryReader &Reader) override;
    using TSyncFullDataVK::Read;
    using TSyncFullDataVK::Write;

    QString Nummer;
    QString Datum;
    QString Firma;
    QString Inhalt;
    bool Erledigt = false;
    bool HasStand = false;
    QString Stand;
};

// 2017 minutes (type 10210; app table talk2017, app database 17 and later). The closing note
// keeps its rich-text form beside the plain one; number and sort come from the host
// context's minutes sort list when it holds the record.
class TSyncFullTalk2017 : public TSyncFullTalk
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullTalk2017();

    void Load(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Save(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Load(TSyncOtherContext &Context, TSyncReferences &References) override;
    void Save(TSyncOtherContext &Context, TSyncReferences &References) override;
    QString GetDisplayText() const override;
    void Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode) override;
    void Clear() override;
    void ConvertRtfToPlain() override;
    void Write(TSyncDataContextVK *DataContext, TSyncBinaryWriter &Writer) override;
    void Read(TSyncDataContextVK *DataContext, TSyncBinaryReader &Reader) override;
    bool ContainsRtf() const override;
    using TSyncFullTalk::Read;
    using TSyncFullTalk::Write;
    QString TalkNumberText() const override { return Nummer; }
    TNullableDateTime TalkDate() const override { return Datum; }

    QString Nummer;
    QString Bezeichnung;
    QString Ersteller;
    QString Ort;
    QString Vorhaben;
    QString Abschluss;
    QString AbschlussRtf;
    TNullableDateTime MyNumEdit;
    TNullableDateTime PcNumEdit;
    TNullableDateTime Datum;
    bool Abgeschlossen = false;
    bool HasBezeichnung = false;
    bool HasAbschlussRtf = false;
    // Clear keeps the time span and its flag.
    bool HasVonBis = false;
    platform::rtl::TDateTime Von = 0;
    platform::rtl::TDateTime Bis = 0;
};

// An item of 2017 minutes (type 10211; host [ProtokollBesprechungsDetails], app
// talkdata2017). Each of the three long texts keeps its rich-text form beside the plain one.
class TSyncFullTalkItem2017 : public TSyncFullDataVK
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullTalkItem2017();

    void Load(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Save(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Load(TSyncOtherContext &Context, TSyncReferences &References) override;
    void Save(TSyncOtherContext &Context, TSyncReferences &References) override;
    QString GetDisplayText() const override;
    void Equalise(TSyncFullData *Source, TSyncItmChanges SaveMode) override;
    void Clear() override;
    void ConvertRtfToPlain() override;
    void Write(TSyncDataContextVK *DataContext, TSyncBinaryWriter &Writer) override;
    void Read(TSyncDataContextVK *DataContext, TSyncBinaryReader &Reader) override;
    bool ContainsRtf() const override;
    using TSyncFullDataVK::Read;
    using TSyncFullDataVK::Write;

    QString Nummer;
    QString Frist;
    QString Besprochen;
    QString Inhalt;
    QString Stand;
    QString BesprochenRtf;
    QString InhaltRtf;
    QString StandRtf;
    bool Erledigt = false;
    bool HasBesprochenRtf = false;
    bool HasInhaltRtf = false;
    bool HasStandRtf = false;
};

} // namespace synchronisation
