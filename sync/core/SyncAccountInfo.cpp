/*
 * Ties an account's values to its row and to its place in the account list, both of which are
 * reached through ISyncAccountTable. Construction lists the object, Save writes a copy of the
 * values with the tokens protected, and Delete or destruction takes it off the list.
 */
#include "sync/core/SyncAccountInfo.h"

#include "sync/core/AccountSecret.h"

namespace synchronisation {

TSyncAccountInfo::TSyncAccountInfo(std::int32_t AUser, ISyncAccountTable *Table)
    : FUser(AUser)
    , FTable(Table)
{
    if (FTable)
        FTable->ListAccount(this);
}

TSyncAccountInfo::TSyncAccountInfo(
    std::int32_t AUser, std::int64_t ID, const TSyncValues &Infos, ISyncAccountTable *Table)
    : TSyncAccountInfo(AUser, Table)
{
    // The delegated constructor has already listed the account, so ListAccount sees it with ID 0
    // and its values not yet filled.
    FDBID = ID;
    FInfos = Infos;
}

TSyncAccountInfo::~TSyncAccountInfo()
{
    if (FListed && FTable)
        FTable->UnlistAccount(this);
}

void TSyncAccountInfo::Save()
{
    // Tokens are stored protected with the installation's key, never in the clear: without a
    // key an account with a token is not saved.
    TSyncValues stored = FInfos;
    bool hasToken = false;
    for (const char *key : ProtectedAccountKeys)
        hasToken = hasToken || !stored.AsString(QLatin1String(key), QString()).isEmpty();
    if (hasToken) {
        QString error;
        const std::shared_ptr<const TAccountSecret> secret = AccountSecretOfInstallation(&error);
        if (!secret)
            throw EAccountSecretError(
                QStringLiteral("The account cannot be saved without the installation's key: ")
                + error);
        ProtectAccountValues(stored, *secret, FUser);
    }
    FTable->SaveAccountRow(FDBID, FUser, stored.Encode());
}

void TSyncAccountInfo::Delete()
{
    if (FDBID != 0) {
        FTable->DeleteRow(FDBID);
        // With the ID back at 0, a later Save inserts a new row instead of updating the deleted
        // one.
        FDBID = 0;
    }
    if (FListed && FTable)
        FTable->UnlistAccount(this);
}

} // namespace synchronisation
