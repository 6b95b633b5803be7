/*
 * Holds one process-wide picture component and forwards scaling and rotating to it. Loading picks
 * an entry form and swaps the whole binding in under a lock; the picture calls copy the binding,
 * release the lock and work on the copy. Exceptions from the component during those calls end as a
 * log entry and a false result.
 */
#include "sync/core/PictureDllHandler.h"

#include "platform/pictures/PictureComponent.h"
#include "sync/utils/SyncLog.h"

#include <mutex>

namespace synchronisation {

namespace {

// LoadPictureDll fills at most one of the three forms; all three are unset when the component
// offers none.
struct TPictureBinding
{
    std::shared_ptr<platform::pictures::IPictureComponent> Component;
    std::shared_ptr<platform::pictures::IPictureAdvanced> Advanced;
    std::shared_ptr<platform::pictures::IPicturePlain> Plain;
    platform::pictures::TScaleFunction Function;
};

std::mutex BindingLock;
TPictureBinding Binding;

// Returns a copy whose shared pointers keep the component alive during a call, even if another
// thread frees or replaces the binding meanwhile. It also lets slow picture work run without
// holding the lock.
TPictureBinding currentBinding()
{
    std::lock_guard lock(BindingLock);
    return Binding;
}

void logFailure(const QString &Caption, const std::exception *Ex)
{
    if (Ex)
        LogException(syncLogErrors, Caption, *Ex);
    else
        LogMessage(syncLogErrors, Caption, QStringLiteral("Unbekannter Fehler"));
}

} // namespace

bool InitPictureDll(const QString &, const QString &)
{
    return LoadPictureDll(platform::pictures::BuiltInPictureComponent());
}

bool LoadPictureDll(std::shared_ptr<platform::pictures::IPictureComponent> Component)
{
    if (!Component)
        return false;
    TPictureBinding bound;
    bound.Component = Component;
    // The assignments inside the conditions do the binding, so the empty branches are intended:
    // the first form that is not null ends the search, and later ones are not asked for.
    if ((bound.Advanced = Component->GetAdvancedInterface())) {
    } else if ((bound.Plain = Component->GetPlainInterface())) {
    } else {
        bound.Function = Component->GetScaleFunction();
    }
    const bool any = bound.Advanced || bound.Plain || bound.Function;
    std::lock_guard lock(BindingLock);
    // Replaces the previous binding even when no form was found; only an empty Component leaves
    // the old one in place.
    Binding = std::move(bound);
    return any;
}

bool GetScaledPicture(const QString &Source, const QString &Destination, int Size)
{
    const TPictureBinding bound = currentBinding();
    const QString caption = QStringLiteral("UBildDllHandler.GetScaledPicture()");
    try {
        if (bound.Advanced)
            return bound.Advanced->Scale(Source, Destination, Size) == 0;
        if (bound.Plain)
            return bound.Plain->Scale(Source, Destination, Size) == 0;
        if (bound.Function)
            return bound.Function(Source, Destination, Size) == 0;
        LogMessage(syncLogErrors, QString(),
            QStringLiteral(
                "UBildDllHandler.GetScaledPicture() -> Kein passendes DLL-Interface gefunden"));
    } catch (const std::exception &ex) {
        logFailure(caption, &ex);
    } catch (...) {
        logFailure(caption, nullptr);
    }
    return false;
}

bool GetRotatedPicture(const QString &FilePath)
{
    const TPictureBinding bound = currentBinding();
    // Without the advanced interface this returns quietly, whereas GetScaledPicture logs a missing
    // form.
    if (!bound.Advanced)
        return false;
    const QString caption = QStringLiteral("UBildDllHandler.GetRotatedPicture()");
    try {
        return bound.Advanced->Rotate(FilePath);
    } catch (const std::exception &ex) {
        logFailure(caption, &ex);
    } catch (...) {
        logFailure(caption, nullptr);
    }
    return false;
}

void FreePictureDll()
{
    // Declared outside the locked block so that the old component is released after the lock is,
    // and its destructor cannot block other callers or deadlock by calling back in here.
    TPictureBinding old;
    {
        std::lock_guard lock(BindingLock);
        std::swap(old, Binding);
    }
}

} // namespace synchronisation
