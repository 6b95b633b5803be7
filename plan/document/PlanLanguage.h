#pragma once

#include "plan/shapes/OperationMode.h"
#include "plan/shapes/ZokCadSettings.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

namespace plan {

// One text of the control's language table.
struct TLangResources
{
    std::int32_t LID = 0; // 0 German, 1 English
    QString Identifier;
    QString Value;
};

using TArrLangResources = QList<TLangResources>;

// Hands the control's built-in texts to add one by one: the German block, then the English
// block, one entry per key and language.
void ForEachPlanLangEntry(
    const std::function<void(int lid, const QString &key, const QString &text)> &add);

// How a tool mode is named: by a key of the language table, by a caption that reads the same
// in both languages, or not at all (both null).
struct TOperationModeCaption
{
    const char16_t *Key = nullptr;
    const char16_t *FixedCaption = nullptr;
};
TOperationModeCaption OperationModeCaptionSource(TOperationMode mode);

} // namespace plan
