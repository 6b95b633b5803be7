#pragma once

// A real plan control, a scripted dialog service and scripted exchange dialogs, and DXF
// drawings written into a temporary folder, for the CAD import's tests.
#include "plan/document/ZokCad.h"
#include "plan/exchange/CadExchangeDialogs.h"
#include "plan/exchange/Zok_CadFile.h"
#include "platform/canvas/ScreenDensity.h"
#include "platform/dialogs/DialogService.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

// Readable texts in the tests' failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace cadimport {

// Records every step the import takes with its dialogs and answers from the script.
class ScriptedExchangeDialogs : public plan::exchange::TCadExchangeDialogs
{
public:
    QStringList Steps;
    // The settings dialog's answer: confirmed with these units, or cancelled (nullopt).
    std::optional<plan::exchange::TsgInsUnits> SettingsUnits;
    plan::exchange::TsgInsUnits ShownUnits = plan::exchange::iuUnitless;
    // The layout selector's answer: confirmed with this index, or cancelled.
    std::optional<int> LayoutChoice;
    QStringList ShownLayouts;

    std::unique_ptr<plan::exchange::TCadImportSettingsDialog> NewImportSettingsDialog() override;
    std::unique_ptr<plan::exchange::TCadLayoutSelector> NewLayoutSelector() override;
};

// The lines of a DXF drawing: header with $INSUNITS, a layer table, blocks and entities.
QByteArray dxfDrawing(int insUnits, const QStringList &layers, const QStringList &blocks,
    const QStringList &entities);
// A LINE entity's groups.
QStringList line(double x1, double y1, double x2, double y2, const QStringList &more = {});

class CadImport : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString write(const QString &name, const QByteArray &bytes);
    // A read of the file into the control, own coordinates, no dialog, no group.
    plan::exchange::TRecCadFileCmd readRecord(const QString &file) const;
    // Runs the record on a new exchange object, which is returned.
    std::unique_ptr<plan::exchange::TZok_CadFile> run(const plan::exchange::TRecCadFileCmd &r);
    std::unique_ptr<plan::exchange::TZok_CadFile> import(const QByteArray &dxf);
    // The messages the dialog service was asked to show, in order.
    QStringList messages() const;

    platform::canvas::FixedScreenDensity density { 96 };
    plan::TZokCad cad { &density };
    std::shared_ptr<platform::dialogs::TScriptedDialogService> service;
    std::shared_ptr<ScriptedExchangeDialogs> dialogs;
    QTemporaryDir dir;
};

} // namespace cadimport
