/*
 * Answers the start-up's questions about the diary with constants: register in use, root type
 * 1000, a translated root caption and no records.
 */
#include "sync/library/DiarySwitch.h"

#include "sync/texts/SyncLanguage.h"

namespace synchronisation {

bool TDiarySwitch::UsesProjectRegister()
{
    return true;
}

std::int32_t TDiarySwitch::GetSelectRootType()
{
    // The group of all diaries.
    return 1000;
}

QString TDiarySwitch::GetSelectRootText()
{
    return SyncText(sAllBooks);
}

TSyncFullData *TDiarySwitch::CreateEmptyData(std::int32_t)
{
    return nullptr;
}

} // namespace synchronisation
