/*
 * Prepares the developer window for its tests and turns what it did into strings to compare. SetUp
 * puts program log, language, dialog service and clock in place before it builds the form;
 * TearDown destroys the form before it takes the last two away. Rows flattens the log tree, each
 * parent ahead of its children.
 */
#include "DebugFormSupport.h"

#include "platform/rtl/DateTime.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/DebugFormClock.h"
#include "sync/ui/DebugLogModel.h"
#include "sync/utils/ProgramLog.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace debugtest {

using namespace synchronisation;

namespace {

// The program log opens once per process, in a folder that lives as long as the process.
QString logFolder()
{
    static QTemporaryDir folder;
    return folder.path();
}

void rows(const TDebugLogRow &Row, int Depth, QStringList &Out)
{
    // Time and Text go in with one arg call, so a marker such as %4 inside the time is not
    // replaced by the text.
    Out << QStringLiteral("%1|%2|%3|%4").arg(Depth).arg(Row.ImageIndex).arg(Row.Time, Row.Text);
    for (const auto &child : Row.Children)
        rows(*child, Depth + 1, Out);
}

} // namespace

double FixedNow()
{
    return platform::rtl::EncodeDateTime(2026, 12, 19, 5, 30, 15, 0);
}

QString DebugFormTest::ProgramLogPath()
{
    return QDir(logFolder()).filePath(QStringLiteral("Log/Logfile_Synchronisation.txt"));
}

void DebugFormTest::SetUp()
{
    static bool logOpen = false;
    if (!logOpen) {
        QDir().mkpath(QDir(logFolder()).filePath(QStringLiteral("Log")));
        TLogFileDorv::init(ProgramLogPath());
        logOpen = true;
    }
    InitializeLanguageUnit();
    SetLanguage(SyncLanguageGerman);
    platform::dialogs::SetDialogService(dialogs);
    SetDebugFormClock(FixedNow);
    form = std::make_unique<TDebugForm>();
}

void DebugFormTest::TearDown()
{
    form.reset();
    SetDebugFormClock({});
    platform::dialogs::SetDialogService(nullptr);
}

QString DebugFormTest::ProgramLog()
{
    // The tests of a process share this file, so it also holds entries of earlier ones.
    QFile file(ProgramLogPath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Latin-1 turns each byte into one character: umlauts come out right, but a Windows-1252 euro
    // sign (byte 80 hex) does not.
    return QString::fromLatin1(file.readAll());
}

QStringList DebugFormTest::Messages() const
{
    QStringList texts;
    for (const auto &call : dialogs->Calls())
        if (call.operation == platform::dialogs::TDialogCall::ShowMessage)
            texts << call.text;
    return texts;
}

QStringList DebugFormTest::Rows() const
{
    QStringList out;
    const TDebugLogModel &model = *form->LogModel();
    for (int i = 0; i < model.TopRowCount(); ++i)
        rows(*model.TopRow(i), 0, out);
    return out;
}

} // namespace debugtest
