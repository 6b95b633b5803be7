#pragma once

#include <cstdint>

// The host's selectable text modules of one language (categories 1 to 11) into the app's
// table "vorauswahl" of a diary app storage's copy, and the copy uploaded. The copy is used
// only while the device database is unchanged since it was made, and uploaded only when every
// category was written; a failure leaves the device as it was.
namespace synchronisation {

class TSyncDataContextVK;
class TSyncSQLiteStorageVK;

class TSyncTextTransfer
{
public:
    TSyncTextTransfer(TSyncSQLiteStorageVK &Storage, TSyncDataContextVK &Host, std::int32_t Language);

    // Never raises: a failure sets Failed and is logged.
    void Run();

    bool Failed = false;
    int CountCat = 0;
    int CountTxt = 0;

private:
    TSyncSQLiteStorageVK &FStorage;
    TSyncDataContextVK &FHost;
    std::int32_t FLanguage;
};

} // namespace synchronisation
