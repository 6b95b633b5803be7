#pragma once

#include "platform/rtl/DateTime.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

namespace synchronisation {

class TTaggedReader;
class TTaggedWriter;

// The synchronisation server's own settings as a registered status answer reports them:
// address, ports, TLS switch and certificate data. Read from block 200020 up to its end
// block 200021. The pass phrases it carries are never logged.
class TServerConfig
{
public:
    using TTextEvent = std::function<void(const QString &Text)>;

    // Edit time now, then Reset.
    TServerConfig();

    // Empties the address and the certificate texts, ports 58200 and 58201, TLS off.
    void Reset();
    // Reads the values of block 200020 in stored order, then moves on to block 200021 or
    // the end of the stream. Raises the reader's error on short data.
    void Load(TTaggedReader &Reader);
    // Writes block 200020 in the order Load reads, and the end block.
    void Save(TTaggedWriter &Writer) const;
    // Hands Text to OnLog when it is set.
    void ServerLog(const QString &Text) const;

    const TTextEvent &OnLog() const { return FOnLog; }
    void SetOnLog(TTextEvent Value) { FOnLog = std::move(Value); }

    platform::rtl::TDateTime EditTime() const { return FEditTime; }
    const QString &ServerAddress() const { return FServerAddress; }
    std::uint16_t STDPortNumber() const { return FSTDPortNumber; }
    std::uint16_t SSLPortNumber() const { return FSSLPortNumber; }
    bool SSLActivated() const { return FSSLActivated; }
    const QString &CertificateInfosLnd() const { return FCertificateInfosLnd; }
    const QString &CertificateInfosReg() const { return FCertificateInfosReg; }
    const QString &CertificateInfosOrt() const { return FCertificateInfosOrt; }
    const QString &CertificateInfosOrg() const { return FCertificateInfosOrg; }
    const QString &CertificateInfosMle() const { return FCertificateInfosMle; }
    const QString &RootCertificateFile() const { return FRootCertificateFile; }
    const QString &RootCertificateKeys() const { return FRootCertificateKeys; }
    const QString &RootCertificateNums() const { return FRootCertificateNums; }
    const QString &RootCertificatePass() const { return FRootCertificatePass; }
    const QString &RootCertificateName() const { return FRootCertificateName; }
    const QString &HostCertificateFile() const { return FHostCertificateFile; }
    const QString &HostCertificateKeys() const { return FHostCertificateKeys; }
    const QString &HostCertificatePass() const { return FHostCertificatePass; }
    const QString &HostCertificateHash() const { return FHostCertificateHash; }
    const QString &HostCertificateHost() const { return FHostCertificateHost; }

private:
    // The certificate texts in stored order; Load and Save both walk this one list.
    static const std::array<QString TServerConfig::*, 15> StoredTexts;

    TTextEvent FOnLog;
    platform::rtl::TDateTime FEditTime = 0;
    QString FServerAddress;
    std::uint16_t FSTDPortNumber = 58200;
    std::uint16_t FSSLPortNumber = 58201;
    bool FSSLActivated = false;
    QString FCertificateInfosLnd;
    QString FCertificateInfosReg;
    QString FCertificateInfosOrt;
    QString FCertificateInfosOrg;
    QString FCertificateInfosMle;
    QString FRootCertificateFile;
    QString FRootCertificateKeys;
    QString FRootCertificateNums;
    QString FRootCertificatePass;
    QString FRootCertificateName;
    QString FHostCertificateFile;
    QString FHostCertificateKeys;
    QString FHostCertificatePass;
    QString FHostCertificateHash;
    QString FHostCertificateHost;
};

} // namespace synchronisation
