/*
 * Holds the one set of exchange dialogs of the process behind a mutex and hands out shared
 * pointers, so a set in use outlives its replacement.
 */
#include "plan/exchange/CadExchangeDialogs.h"

#include <QMutex>

namespace plan::exchange {

namespace {

QMutex dialogsMutex;
std::shared_ptr<TCadExchangeDialogs> installedDialogs;

} // namespace

void SetCadExchangeDialogs(std::shared_ptr<TCadExchangeDialogs> ADialogs)
{
    const QMutexLocker lock(&dialogsMutex);
    installedDialogs = std::move(ADialogs);
}

std::shared_ptr<TCadExchangeDialogs> CadExchangeDialogs()
{
    const QMutexLocker lock(&dialogsMutex);
    return installedDialogs;
}

} // namespace plan::exchange
