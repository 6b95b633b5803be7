#pragma once

#include "sync/diary/SyncFullKontakt.h"

#include <QString>

#include <cstdint>

// The attendees and the distribution list of 2017 minutes: each person a contact row of its
// own under the minutes. On the host each kind has its own table in the book's database; in
// the app all five share kontakte and are told apart by a negative type (-10 to -14).
namespace synchronisation {

class TSyncFullTalkPers : public TSyncFullKontakt
{
public:
    using TSyncFullKontakt::TSyncFullKontakt;

    void Load(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Save(TSyncLocalContext &Context, TSyncReferences &References) override;
    using TSyncFullKontakt::Load;
    using TSyncFullKontakt::Save;
    // The contact block under the type's tag (700011 to 700015), both stamps, the two-part
    // name.
    void Write(TSyncDataContextVK *DataContext, TSyncBinaryWriter &Writer) override;
    using TSyncFullKontakt::Write;

    // The distribution list keeps first name, surname and e-mail only.
    bool IsMailList() const;
};

class TSyncFullTalkHerr : public TSyncFullTalkPers
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullTalkHerr();
};

class TSyncFullTalkLeit : public TSyncFullTalkPers
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullTalkLeit();
};

class TSyncFullTalkFirm : public TSyncFullTalkPers
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullTalkFirm();
};

class TSyncFullTalkMore : public TSyncFullTalkPers
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullTalkMore();
};

class TSyncFullTalkMail : public TSyncFullTalkPers
{
public:
    static void DefineDataInfo(TDataInfoValues &Values);
    TSyncFullTalkMail();
};

} // namespace synchronisation
