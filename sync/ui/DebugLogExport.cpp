/*
 * Turns the event log tree into the bytes of a text file and proposes a name for that file.
 * DebugLogExportText writes the head lines and then goes through the model's top rows in their
 * order, while writeChildren descends recursively into the detail rows and indents them further at
 * each level. The lines gather in one LineWriter, which ends them with CR LF and converts the
 * whole text to code page 1252 at the end. Nothing here touches the disk; the caller saves the
 * bytes.
 */
#include "sync/ui/DebugLogExport.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/DateTimeFormat.h"
#include "sync/ui/DebugLogModel.h"

namespace synchronisation {

namespace {

const QString Dashes = QStringLiteral("----------------------");

// The label is glued straight behind the time, hence the blank in front. A number that is no
// level, such as 9 for a step head, gives an empty label and leaves the time alone on its line.
QString levelLabel(int ImageIndex)
{
    switch (ImageIndex) {
    case 0:
        return QStringLiteral(" Critischer Fehler: ");
    case 1:
        return QStringLiteral(" Fehler: ");
    case 2:
        return QStringLiteral(" Warnung: ");
    case 3:
        return QStringLiteral(" Notiz: ");
    case 4:
        return QStringLiteral(" Debug: ");
    default:
        return QString();
    }
}

class LineWriter
{
public:
    void line(const QString &Text) { FText += Text + QStringLiteral("\r\n"); }
    // In the system's code page, as the program log is written.
    QByteArray bytes() const { return platform::rtl::StringToCp1252(FText); }

private:
    QString FText;
};

void writeChildren(LineWriter &Out, const TDebugLogRow &Row, int Depth)
{
    // Top rows start their children at Depth 1, which gives 3 * (1 + 1) = 6 blanks before the bar;
    // the next level gets 9.
    const QString prefix = QString(3 * (Depth + 1), QLatin1Char(' ')) + QStringLiteral("| ");
    for (const auto &child : Row.Children) {
        QString heading;
        switch (child->ImageIndex) {
        case dliType:
            heading = QStringLiteral(" Exception-Typ: ");
            break;
        case dliText:
            heading = QStringLiteral(" Meldung: ");
            break;
        case dliStack:
            heading = QStringLiteral(" StackTrace: ");
            break;
        // Rows with other pictures, such as the progress steps, get their text without a heading
        // and dashes.
        default:
            break;
        }
        if (!heading.isEmpty()) {
            Out.line(prefix + heading);
            Out.line(prefix + Dashes);
        }
        Out.line(prefix + child->Text);
        Out.line(QStringLiteral(" "));
        writeChildren(Out, *child, Depth + 1);
    }
}

} // namespace

QString DebugLogFileName(std::int32_t YearVersion, platform::rtl::TDateTime Date,
    const platform::rtl::TFormatSettings &Settings)
{
    QString name = QStringLiteral("Varnok_#_SyncLog_");
    name.replace(QLatin1Char('#'), QString::number(YearVersion));
    name += platform::rtl::DateToStr(Date, Settings) + QStringLiteral(".txt");
    // Runs over the finished name, because the short date brings in separators of its own:
    // 05/03/2024 becomes 05-03-2024. Each character is replaced by exactly one, so the length
    // stays.
    for (QChar &c : name) {
        static const QString refused = QStringLiteral("/\\:*?\"<>|");
        if (c.unicode() < 0x20 || refused.contains(c))
            c = QLatin1Char('-');
    }
    return name;
}

QByteArray DebugLogExportText(const TDebugLogModel &Model, const TDebugLogExportHead &Head)
{
    LineWriter out;
    QString title = QStringLiteral("-- Log-Datei Varnok # Synchronisation --");
    title.replace(QLatin1Char('#'), QString::number(Head.YearVersion));
    out.line(title);
    out.line(QStringLiteral("Gespeichert: ") + Head.SavedAt);
    if (!Head.ServerLabel.isEmpty())
        out.line(Head.ServerLabel);
    out.line(QStringLiteral(" "));
    for (int i = 0; i < Model.TopRowCount(); ++i) {
        const TDebugLogRow &row = *Model.TopRow(i);
        out.line(row.Time + levelLabel(row.ImageIndex));
        out.line(Dashes);
        out.line(row.Text);
        out.line(QStringLiteral(" "));
        writeChildren(out, row, 1);
        out.line(QStringLiteral(" "));
    }
    return out.bytes();
}

} // namespace synchronisation
