#pragma once

#include "sync/network/NetworkThread.h"
#include "sync/network/UdpPacket.h"

#include <QString>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace synchronisation {

class TUDPListener;
class TUDPSearchTread;

// What the owner of a discovery listener hears. Callbacks run on the listener's or the search
// thread; an exception thrown here is swallowed and the thread goes on.
class IUDPHandler
{
public:
    virtual ~IUDPHandler() = default;
    virtual void OnUDPResult(TUDPListener *Listener, TUDPResult *Result) = 0;
    // Fill Search's Result; clear its Answer to send nothing.
    virtual void OnUDPSearch(TUDPListener *Listener, TUDPSearch *Search) = 0;
    virtual void OnUDPPacket(TUDPListener *Listener, TUDPPacket *Packet) = 0;
    virtual void OnUDPState(TUDPListener *Listener, TUDPListenerState State) = 0;
    // Error is null unless the failure was an exception.
    virtual void OnError(const QString &ErrorMessage, const std::exception *Error) = 0;
};

// The discovery listener: a thread that joins the multicast group on the listen port,
// answers searches for its message tags and hands other datagrams to the handler; it also
// runs at most one search of its own. It frees itself after reporting udpTerminated.
// Datagrams are read and written in Windows-1252.
class TUDPListener final : public NetworkThread
{
public:
    // Creates and starts a listener; the pointer stays valid until it has reported
    // udpTerminated. Raises ESyncException when Handler is null.
    static TUDPListener *Create(std::shared_ptr<IUDPHandler> Handler, const QString &ListenPort,
        const QString &AnswerPort, const QString &MulticastAddress, float MessageVersion,
        const QString &MessageTag, const QString &Identifier);

    TUDPListenerState State() const { return FState.load(); }
    const QString &ListenPort() const { return FListenPort; }
    const QString &AnswerPort() const { return FAnswerPort; }
    const QString &MulticastAddress() const { return FMulticastAddress; }
    float MessageVersion() const { return FMessageVersion; }
    const QString &MessageTag() const { return FMessageMainTag; }
    const QString &Identifier() const { return FMessageGuID; }

    // Registers a further tag to answer to; a known tag is ignored.
    void AddMessageTag(const QString &Value);

    // Starts a search unless one runs. An empty tag means the main tag.
    void StartSearch(std::int64_t TimeoutInMilliSeconds, const QString &MessageTag);
    void CancelSearch();
    bool IsSearching();

    // One datagram of tag, version, ";" and Msg to IP on AnswerPort (the listener's when
    // empty), under MessageTag (the main tag when empty). The datagram always goes to IP;
    // Multicast is not used.
    void SendUdp(const QString &Msg, const QString &IP, bool Multicast, const QString &AnswerPort,
        const QString &MessageTag);
    void SendUdpMessage(const TSyncValues &Msg, const QString &IP, const QString &AnswerPort,
        const QString &MessageTag);
    void SendUdpMessage(const QString &Msg, const QString &IP, const QString &AnswerPort,
        const QString &MessageTag);

    // The version as datagrams carry it: shortest general form, "." as separator.
    QString VersionText() const;

protected:
    void Execute() override;

private:
    friend class TUDPSearchTread;

    TUDPListener(std::shared_ptr<IUDPHandler> Handler, const QString &ListenPort,
        const QString &AnswerPort, const QString &MulticastAddress, float MessageVersion,
        const QString &MessageTag, const QString &Identifier);
    ~TUDPListener() override;

    void ReportState(TUDPListenerState State);
    void ReportError(const QString &Text);
    void HandleDatagram(const QString &Text, const QString &RemoteIP, const QString &LocalIP);
    void AnswerSearch(const TUDPPacket &Packet);
    void EndSearch();

    std::atomic<TUDPListenerState> FState { udpInitialising };
    TUDPSearchTread *FSearch = nullptr;
    std::recursive_mutex FSearchLock;
    QString FListenPort;
    QString FAnswerPort;
    QString FMulticastAddress;
    std::shared_ptr<IUDPHandler> FHandler;
    float FMessageVersion;
    QString FMessageMainTag;
    // Tags with their lengths, the main tag first.
    std::mutex FTagLock;
    std::vector<std::pair<QString, int>> FMessageTags;
    QString FMessageGuID;
};

int UdpListenerCount();
// Asks every live listener to end and waits until all are gone.
void TerminateUdpListeners();

} // namespace synchronisation
