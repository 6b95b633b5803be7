/*
 * Holds one server's settings in memory and moves them through a tagged stream. Load and Save
 * handle the edit time, address, ports and TLS switch one by one in the same order, then walk
 * StoredTexts for the certificate texts. Reset uses that list too, so a text added there is
 * cleared, read and written alike.
 */
#include "sync/ui/ServerConfig.h"

#include "sync/core/TaggedReader.h"
#include "sync/core/TaggedWriter.h"

#include <array>

namespace synchronisation {

namespace {

constexpr std::int32_t TagServer = 200020;
constexpr std::int32_t TagServerEnd = 200021;

} // namespace

// The order here is the stream layout: FHostCertificateHost comes before FHostCertificateHash
// although the header declares them the other way round. Moving or inserting an entry shifts every
// later text in data already stored.
const std::array<QString TServerConfig::*, 15> TServerConfig::StoredTexts = {
    &TServerConfig::FCertificateInfosLnd,
    &TServerConfig::FCertificateInfosReg,
    &TServerConfig::FCertificateInfosOrt,
    &TServerConfig::FCertificateInfosOrg,
    &TServerConfig::FCertificateInfosMle,
    &TServerConfig::FRootCertificateFile,
    &TServerConfig::FRootCertificateKeys,
    &TServerConfig::FRootCertificateNums,
    &TServerConfig::FRootCertificatePass,
    &TServerConfig::FRootCertificateName,
    &TServerConfig::FHostCertificateFile,
    &TServerConfig::FHostCertificateKeys,
    &TServerConfig::FHostCertificatePass,
    &TServerConfig::FHostCertificateHost,
    &TServerConfig::FHostCertificateHash,
};

TServerConfig::TServerConfig()
    : FEditTime(platform::rtl::Now())
{
    // Leaves FEditTime alone, so the time set in the initialiser list survives.
    Reset();
}

void TServerConfig::Reset()
{
    FServerAddress.clear();
    for (QString TServerConfig::*text : StoredTexts)
        (this->*text).clear();
    FSTDPortNumber = 58200;
    FSSLPortNumber = 58201;
    FSSLActivated = false;
}

void TServerConfig::Load(TTaggedReader &Reader)
{
    FEditTime = Reader.ReadDateTime();
    FServerAddress = Reader.ReadString();
    FSTDPortNumber = std::uint16_t(Reader.ReadInt32());
    FSSLPortNumber = std::uint16_t(Reader.ReadInt32());
    FSSLActivated = Reader.ReadBool();
    for (QString TServerConfig::*text : StoredTexts)
        this->*text = Reader.ReadString();
    // Blocks between the known values and the end block are passed over unread; a stream that ends
    // first is accepted.
    while (Reader.BlockTag() != TagServerEnd) {
        if (!Reader.NextBlock())
            return;
    }
}

void TServerConfig::Save(TTaggedWriter &Writer) const
{
    Writer.AddBlock(TagServer);
    Writer.WriteDateTime(FEditTime);
    Writer.WriteString(FServerAddress);
    Writer.WriteInt32(FSTDPortNumber);
    Writer.WriteInt32(FSSLPortNumber);
    Writer.WriteBool(FSSLActivated);
    for (QString TServerConfig::*text : StoredTexts)
        Writer.WriteString(this->*text);
    Writer.AddBlock(TagServerEnd);
    Writer.EndBlock();
}

void TServerConfig::ServerLog(const QString &Text) const
{
    if (FOnLog)
        FOnLog(Text);
}

} // namespace synchronisation
