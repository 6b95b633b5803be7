// The legend's explanations and pictures and the report sort option in both languages.
#include "sync/ui/SyncFormLegend.h"

#include "sync/ui/SyncTreeImages.h"

#include <QListWidget>
#include <QPainter>
#include <QPixmap>

#include <iterator>

namespace synchronisation {

namespace {

// Supplies the legend and the report sort option with German or English texts and draws the
// legend's icons. The list is created empty, gets its rows and texts from the fill step and its
// icons from a separate paint step, so the language can change without drawing again. Both steps
// walk the same table, where entry i belongs to row i; painting before the first fill finds no
// rows. The other public functions keep no state and work from their arguments alone.
struct IconLine
{
    // Picture index for DrawTreeStateImage, not the row number: rows 0 to 3 use pictures 0, 12, 13
    // and 1.
    int image;
    const char16_t *german;
    const char16_t *english;
};

// The order here is the order on screen. CreateLegendIconsList sizes the list for four rows with
// scroll bars off, so a further entry needs that factor raised too.
const IconLine IconLines[] = {
    { 0, u"   Datenbestand wird aktualisiert.", u"   Data are updating." },
    { 12, u"   Dieses Element verursachte wärend der Synchronisation einen Fehler.",
        u"   This element caused an error during synchronization." },
    { 13, u"   Mindestens ein untergeordnetes Element verursachte einen Fehler.",
        u"   At least one subordinate element caused an error." },
    { 1, u"   Kein besonderer Status vorhanden.", u"   Element doesn't have a special state." },
};

// The "in edit" state of the diary's books.
const char16_t *const InEditGerman[] = {
    u"Das Varnok ist in einem Client zur Bearbeitung geöffnet.",
    u"Sollte dieser Status angezeigt werden, obwohl das betroffene",
    u"Varnok in keinem Client geöffnet ist, öffnen Sie einen",
    u"Baubericht aus diese Varnok und schließen diesen wieder.",
    u"(Nicht mit dem Abschließen eines Bauberichts verwechseln.)",
};
const char16_t *const InEditEnglish[] = {
    u"This Varnok is opened in a client for processing.",
    u"If this status is displayed, even though the affected",
    u"Varnok is not opened in any of the clients, open",
    u"one of building report and after its fully loaded close it.",
    u"(Do not confuse this with completing a building report.)",
};

QString text(const char16_t *Text)
{
    return QString::fromUtf16(Text);
}

QIcon stateIcon(int Image)
{
    QPixmap picture(16, 16);
    // A new QPixmap has undefined content; without the fill, pixels that the drawing leaves out
    // could show garbage.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    DrawTreeStateImage(painter, picture.rect(), Image);
    // Painting ends before the icon takes the pixmap, so nothing still draws on the shared
    // picture.
    painter.end();
    return QIcon(picture);
}

} // namespace

QListWidget *CreateLegendIconsList(QWidget *Parent)
{
    auto *list = new QListWidget(Parent);
    list->setObjectName(QStringLiteral("LegendIconsList"));
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setFrameShape(QFrame::NoFrame);
    list->setIconSize(QSize(16, 16));
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Four rows of font height plus 8 pixels: a font 16 pixels high gives 4 * (16 + 8) = 96.
    list->setFixedHeight(4 * (list->fontMetrics().height() + 8));
    list->viewport()->setAutoFillBackground(false);
    return list;
}

void FillLegendIconsList(QListWidget *List, bool English)
{
    if (!List)
        return;
    // The rows stay from the first fill on, so a translation keeps their pictures.
    if (List->count() != int(std::size(IconLines))) {
        List->clear();
        for (int i = 0; i < int(std::size(IconLines)); ++i)
            List->addItem(new QListWidgetItem());
    }
    for (int i = 0; i < int(std::size(IconLines)); ++i)
        List->item(i)->setText(text(English ? IconLines[i].english : IconLines[i].german));
}

void PaintLegendIcons(QListWidget *List)
{
    if (!List)
        return;
    // Bounded by both the list and the table, so an unfilled list is simply skipped.
    for (int i = 0; i < List->count() && i < int(std::size(IconLines)); ++i) {
        if (List->item(i)->icon().isNull())
            List->item(i)->setIcon(stateIcon(IconLines[i].image));
    }
}

QString LegendStatusValuesText(const QString &Explanations, bool Diary, bool English)
{
    if (!Diary)
        return Explanations;
    QStringList lines;
    for (const char16_t *line : English ? InEditEnglish : InEditGerman)
        lines << text(line);
    // The double separator leaves a blank line between the status explanations and the "in edit"
    // text.
    return Explanations + QStringLiteral("\r\r") + lines.join(QLatin1Char('\r'));
}

// Both languages must keep the same order, since the choice is stored by index: 2 means sorting by
// date in either.
QStringList AutoSortItems(bool English)
{
    if (English)
        return { QStringLiteral(" don't sort reports"), QStringLiteral(" sort by number"),
            QStringLiteral(" sort by date"), QStringLiteral(" sort by text") };
    return { QStringLiteral(" nicht sortieren"), QStringLiteral(" nach Nummer sortieren"),
        QStringLiteral(" nach Datum sortieren"), QStringLiteral(" nach Text sortieren") };
}

QString AutoSortCaption(const QString &Reports, bool English, int YearVersion)
{
    if (YearVersion <= 2015)
        return Reports;
    return English ? QStringLiteral("Sort reports / meeting minutes...")
                   : QStringLiteral("Berichte / Besprechungen sortieren");
}

} // namespace synchronisation
