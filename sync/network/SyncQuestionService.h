#pragma once

#include <functional>
#include <memory>

namespace synchronisation {

class TSyncConnection;

// The user's answer for a device connection: Allow grants it, Activate says whether its
// storage is to be selected at once.
using TOnConnectionAnswer = std::function<void(
    const std::shared_ptr<TSyncConnection> &Connection, bool Allow, bool Activate)>;

// Where the network handler asks the user whether a device may connect: the question
// window, or a script in tests. Every call comes on the main thread, and the answer event
// must be called there too.
class ISyncQuestionService
{
public:
    virtual ~ISyncQuestionService() = default;
    virtual void SetOnAnswer(TOnConnectionAnswer Event) = 0;
    // A connection waiting for the user's answer; the service may keep it until it answers or
    // Rem is called.
    virtual void Add(const std::shared_ptr<TSyncConnection> &Connection) = 0;
    // The connection ended before the answer.
    virtual void Rem(TSyncConnection *Connection) = 0;
};

// Registers the service (nullptr removes it). Without one no device is asked for, so none is
// ever granted.
void SetSyncQuestionService(std::shared_ptr<ISyncQuestionService> Service);
std::shared_ptr<ISyncQuestionService> SyncQuestionService();

} // namespace synchronisation
