/*
 * Runs CAD imports against a real plan while a script answers the dialogs. SetUp installs the
 * dialog service and the scripted exchange dialogs globally and TearDown takes them out again, so
 * a derived fixture that overrides either has to call the base version too. Both scripted dialogs
 * write into the one Steps list of their owner, which keeps the order of calls across them
 * visible. A drawing is built as text groups, written to the temporary folder, turned into a
 * record and run on a fresh exchange object.
 */
#include "tests/plan/exchange/CadImportFixture.h"

#include "tests/platform/cadkit/CadTestSupport.h"

#include <QFile>

using namespace plan::exchange;

namespace cadimport {

namespace {

class ScriptedSettings : public TCadImportSettingsDialog
{
public:
    explicit ScriptedSettings(ScriptedExchangeDialogs &AOwner)
        : FOwner(AOwner)
    {
    }
    void SetLanguage(int ALanguage) override
    {
        FOwner.Steps << QStringLiteral("SetLanguage %1").arg(ALanguage);
    }
    void InitComboBoxValues() override { FOwner.Steps << QStringLiteral("InitComboBoxValues"); }
    void SetDialogMode(int AMode) override
    {
        FOwner.Steps << QStringLiteral("SetDialogMode %1").arg(AMode);
    }
    void SetImportValues(const TRecDxfImpExpOpt &AOptions) override
    {
        FOwner.Steps << QStringLiteral("SetImportValues");
        FOwner.ShownUnits = AOptions.sgInsUnits;
    }
    bool ShowModal() override
    {
        FOwner.Steps << QStringLiteral("ShowModal");
        // Empty SettingsUnits play a cancelled dialog, filled ones a confirmed dialog.
        return FOwner.SettingsUnits.has_value();
    }
    void GetImportValues(TRecDxfImpExpOpt &AOptions) override
    {
        FOwner.Steps << QStringLiteral("GetImportValues");
        // The optional is dereferenced unchecked, so this may only be called when SettingsUnits is
        // set, that is after ShowModal returned true.
        AOptions.sgInsUnits = *FOwner.SettingsUnits;
    }

private:
    ScriptedExchangeDialogs &FOwner;
};

class ScriptedSelector : public TCadLayoutSelector
{
public:
    explicit ScriptedSelector(ScriptedExchangeDialogs &AOwner)
        : FOwner(AOwner)
    {
    }
    void SetLanguage(int ALanguage) override
    {
        FOwner.Steps << QStringLiteral("Selector.SetLanguage %1").arg(ALanguage);
    }
    void SetLayouts(const QStringList &ALayouts, int ASelected) override
    {
        FOwner.Steps << QStringLiteral("Selector.SetLayouts %1").arg(ASelected);
        FOwner.ShownLayouts = ALayouts;
    }
    bool ShowModal() override
    {
        FOwner.Steps << QStringLiteral("Selector.ShowModal");
        return FOwner.LayoutChoice.has_value();
    }
    // After a cancel there is no choice and the index is -1.
    int SelectedIndex() const override { return FOwner.LayoutChoice.value_or(-1); }

private:
    ScriptedExchangeDialogs &FOwner;
};

} // namespace

std::unique_ptr<TCadImportSettingsDialog> ScriptedExchangeDialogs::NewImportSettingsDialog()
{
    Steps << QStringLiteral("NewImportSettingsDialog");
    // The dialog keeps a reference to this object and must not outlive it.
    return std::make_unique<ScriptedSettings>(*this);
}

std::unique_ptr<TCadLayoutSelector> ScriptedExchangeDialogs::NewLayoutSelector()
{
    Steps << QStringLiteral("NewLayoutSelector");
    return std::make_unique<ScriptedSelector>(*this);
}

QByteArray dxfDrawing(
    int insUnits, const QStringList &layers, const QStringList &blocks, const QStringList &entities)
{
    // Group codes and their values alternate as separate items, so each list spliced in must hold
    // an even number of items, or everything after it shifts.
    QStringList l { "0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1", "AC1015", "9", "$INSUNITS",
        "70", QString::number(insUnits), "0", "ENDSEC" };
    l << QStringList { "0", "SECTION", "2", "TABLES", "0", "TABLE", "2", "LAYER" } << layers
      << QStringList { "0", "ENDTAB", "0", "ENDSEC" };
    l << QStringList { "0", "SECTION", "2", "BLOCKS" } << blocks << QStringList { "0", "ENDSEC" };
    l << QStringList { "0", "SECTION", "2", "ENTITIES" } << entities
      << QStringList { "0", "ENDSEC", "0", "EOF" };
    return cadtest::dxf(l);
}

QStringList line(double x1, double y1, double x2, double y2, const QStringList &more)
{
    // 17 significant digits bring a double back unchanged from its text; the default of
    // QString::number keeps only 6.
    return QStringList { "0", "LINE" }
    << more
    << QStringList { "10", QString::number(x1, 'g', 17), "20", QString::number(y1, 'g', 17), "11",
           QString::number(x2, 'g', 17), "21", QString::number(y2, 'g', 17) };
}

void CadImport::SetUp()
{
    service = std::make_shared<platform::dialogs::TScriptedDialogService>();
    platform::dialogs::SetDialogService(service);
    dialogs = std::make_shared<ScriptedExchangeDialogs>();
    SetCadExchangeDialogs(dialogs);
}

void CadImport::TearDown()
{
    SetCadExchangeDialogs(nullptr);
    platform::dialogs::SetDialogService(nullptr);
}

QString CadImport::write(const QString &name, const QByteArray &bytes)
{
    // An existing file of that name is truncated. The destructor closes the file on return, which
    // puts the bytes on disk before an import opens it.
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

TRecCadFileCmd CadImport::readRecord(const QString &file) const
{
    TRecCadFileCmd r;
    r.Cmd = cafcReadfile2ZokCad;
    r.sDxfFile = file;
    r.iLayoutIdx = -1;
    r.recDxfImpExpOpt.bDialog = false;
    r.recDxfImpExpOpt.bMakeGroup = false;
    return r;
}

std::unique_ptr<TZok_CadFile> CadImport::run(const TRecCadFileCmd &r)
{
    auto exchange = std::make_unique<TZok_CadFile>(&cad);
    // The caller's record is const, so the plan reference is filled in on a copy.
    TRecCadFileCmd record = r;
    record.zokCadRef = &cad;
    EXPECT_EQ(exchange->DoCadFileCmd(record), 1);
    return exchange;
}

std::unique_ptr<TZok_CadFile> CadImport::import(const QByteArray &dxf)
{
    // The file name is fixed, so a second import in the same test overwrites the first drawing.
    return run(readRecord(write(QStringLiteral("drawing.dxf"), dxf)));
}

QStringList CadImport::messages() const
{
    QStringList out;
    // Other recorded calls, such as the file chooser, are passed over.
    for (const platform::dialogs::TDialogCall &call : service->Calls())
        if (call.operation == platform::dialogs::TDialogCall::ShowMessage)
            out << call.text;
    return out;
}

} // namespace cadimport
