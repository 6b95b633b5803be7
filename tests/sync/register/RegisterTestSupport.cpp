/*
 * Looks up the scripted answers for the recording library's slots and swaps the library registered
 * under DorvCreateExportName for the length of a scope. A slot method records first, then serve
 * copies an answer or sizeFor announces one; tests read the log back through slotOrder and last.
 * The scope guards save the registered creator before they change it and put it back when
 * destroyed, so nested guards must end in reverse order.
 */
#include "RegisterTestSupport.h"

#include <algorithm>
#include <cstring>

namespace registertest {

QList<int> TRecordingDorvLibrary::slotOrder() const
{
    QList<int> result;
    for (const Call &c : calls)
        result.append(c.slot);
    return result;
}

const TRecordingDorvLibrary::Call *TRecordingDorvLibrary::last(int slot) const
{
    // Searches backwards, so the newest of several calls to the slot is found.
    for (auto it = calls.crbegin(); it != calls.crend(); ++it) {
        if (it->slot == slot)
            return &*it;
    }
    return nullptr;
}

int64_t TRecordingDorvLibrary::serve(int slot, uint8_t *erg, int64_t ergSize)
{
    const QByteArray answer = answers.value(slot);
    // A size query gets the full length, without regard to reportedSizes.
    if (!erg)
        return answer.size();
    const int64_t n = std::min<int64_t>(answer.size(), ergSize);
    // Also keeps a negative ergSize from becoming a huge size_t.
    if (n > 0)
        std::memcpy(erg, answer.constData(), size_t(n));
    return reportedSizes.value(slot, n);
}

int64_t TRecordingDorvLibrary::sizeFor(int slot, int resultSlot)
{
    return reportedSizes.value(slot, answers.value(resultSlot).size());
}

void TRecordingDorvLibrary::setzeSprache(int32_t sprachCode)
{
    calls.append(Call { 67, QStringLiteral("setzeSprache"), { qlonglong(sprachCode) }, {} });
    languages.append(sprachCode);
}

TFakeLibraryScope::TFakeLibraryScope(std::shared_ptr<TRecordingDorvLibrary> library)
    : FPrevious(TDorvModule::Instance().FindExport(DorvCreateExportName))
{
    // The lambda's copy of the shared pointer keeps the fake alive while it is registered, and
    // each creation hands out that same instance.
    TDorvModule::Instance().RegisterExport(DorvCreateExportName,
        [library](std::shared_ptr<IDorvDllInterface2015> &instance) { instance = library; });
}

TFakeLibraryScope::~TFakeLibraryScope()
{
    // Empty when nothing was registered before; then the entry is removed instead.
    if (FPrevious)
        TDorvModule::Instance().RegisterExport(DorvCreateExportName, FPrevious);
    else
        TDorvModule::Instance().UnregisterExport(DorvCreateExportName);
}

TNoLibraryScope::TNoLibraryScope()
    : FPrevious(TDorvModule::Instance().FindExport(DorvCreateExportName))
{
    TDorvModule::Instance().UnregisterExport(DorvCreateExportName);
}

TNoLibraryScope::~TNoLibraryScope()
{
    if (FPrevious)
        TDorvModule::Instance().RegisterExport(DorvCreateExportName, FPrevious);
    else
        TDorvModule::Instance().UnregisterExport(DorvCreateExportName);
}

} // namespace registertest
