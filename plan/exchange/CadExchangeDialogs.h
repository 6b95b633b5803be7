#pragma once

#include "plan/exchange/DxfDefs.h"

#include <QStringList>

#include <memory>

namespace plan::exchange {

// The import settings dialog, driven step by step as the import runs it: language, lists,
// mode, values in, shown modally, values out.
class TCadImportSettingsDialog
{
public:
    virtual ~TCadImportSettingsDialog() = default;
    virtual void SetLanguage(int ALanguage) = 0;
    virtual void InitComboBoxValues() = 0;
    virtual void SetDialogMode(int AMode) = 0;
    virtual void SetImportValues(const TRecDxfImpExpOpt &AOptions) = 0;
    // True when the user confirmed with OK.
    virtual bool ShowModal() = 0;
    virtual void GetImportValues(TRecDxfImpExpOpt &AOptions) = 0;
};

// The layout selection of a drawing with several layouts.
class TCadLayoutSelector
{
public:
    virtual ~TCadLayoutSelector() = default;
    virtual void SetLanguage(int ALanguage) = 0;
    // The names in the drawing's order; ASelected is shown selected.
    virtual void SetLayouts(const QStringList &ALayouts, int ASelected) = 0;
    // True when the user confirmed with OK.
    virtual bool ShowModal() = 0;
    virtual int SelectedIndex() const = 0;
};

// Makes the exchange's dialogs. The forms install theirs; tests install scripted ones. With
// none installed the import asks nothing, as if every dialog was cancelled.
class TCadExchangeDialogs
{
public:
    virtual ~TCadExchangeDialogs() = default;
    virtual std::unique_ptr<TCadImportSettingsDialog> NewImportSettingsDialog() = 0;
    virtual std::unique_ptr<TCadLayoutSelector> NewLayoutSelector() = 0;
};

// The dialogs of this process; nullptr takes them away.
void SetCadExchangeDialogs(std::shared_ptr<TCadExchangeDialogs> ADialogs);
std::shared_ptr<TCadExchangeDialogs> CadExchangeDialogs();

} // namespace plan::exchange
