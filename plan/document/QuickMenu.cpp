/*
 * Lays out, paints and hit-tests a ring of round buttons around a centre point. Pictures come from
 * one shared table, so building a menu or adding a button only looks names up. Draw runs Calc
 * first, which turns the hot and selected flags into each button's centre and size. isMouseOver
 * reads those stored values, so it answers for the last layout and not for flags changed since.
 * Captions are rendered once and then reused.
 */
#include "plan/document/QuickMenu.h"

#include "plan/document/ZokCad.h"
#include "platform/canvas/Canvas.h"
#include "platform/rtl/MathUtils.h"

#include <QDir>
#include <QHash>
#include <QRegion>

#include <cmath>
#include <numbers>

namespace plan {

using platform::canvas::TCanvas;

namespace {

const QString quickMenuFolder = QStringLiteral(":/plan/quickmenu");

// Every picture by its upper-case name, decoded once: the pictures are shared by all
// controls (on any thread) and never changed.
const QHash<QString, QImage> &quickMenuPictures()
{
    static const QHash<QString, QImage> pictures = [] {
        QHash<QString, QImage> result;
        const QDir folder(quickMenuFolder);
        for (const QString &file : folder.entryList(QDir::Files)) {
            QImage picture(folder.filePath(file));
            // The key is the file name up to its first dot, so ring3.png is found as RING3. A file
            // that does not decode is left out, and asking for it raises like an unknown name.
            if (!picture.isNull())
                result.insert(file.section(QLatin1Char('.'), 0, 0).toUpper(), picture);
        }
        return result;
    }();
    return pictures;
}

int roundToInt(double AValue)
{
    return int(platform::rtl::Round(AValue));
}

} // namespace

QImage LoadQuickMenuPicture(const QString &AName)
{
    const auto &pictures = quickMenuPictures();
    const auto found = pictures.constFind(AName.toUpper());
    if (found == pictures.cend())
        throw EResNotFound(QStringLiteral("Resource %1 not found").arg(AName));
    return found.value();
}

TQuickMenu::TQuickMenu(TZokCad *AOwner)
    : FOwner(AOwner)
    , FRing(LoadQuickMenuPicture(QStringLiteral("RING3")))
    , FBack(LoadQuickMenuPicture(QStringLiteral("BACKPATTERN")))
    , FBackHot(LoadQuickMenuPicture(QStringLiteral("BACKPATTERNHOT")))
{
}

void TQuickMenu::Add(TOperationMode aOperationMode, const QString &SrcFile, const QString &AText)
{
    TQuickMenuEntry entry;
    entry.OperationMode = aOperationMode;
    entry.SrcFile = SrcFile;
    entry.PngImg = LoadQuickMenuPicture(SrcFile);
    entry.FText = AText;
    FQuickMenuEntries.append(std::move(entry));
}

void TQuickMenu::Calc()
{
    const double cx = FACenterPoint.x();
    const double cy = FACenterPoint.y();
    // The buttons sit on a circle of 162 px; each takes its own step before and after its
    // centre, so a normal button spans 18 degrees, a hot one 28 and a selected one 50.
    double a = 90;
    for (TQuickMenuEntry &e : FQuickMenuEntries) {
        // Selected outranks hot. The first normal button has its centre at 90 + 9 = 99 degrees,
        // where 162 * cos is about -25 and 162 * sin is 160: it lies 25 px right of and 160 px
        // above the centre, and growing angles run clockwise on the screen.
        const double step = e.Selected ? 25 : (e.Hot ? 14 : 9);
        a += step;
        const double rad = a * std::numbers::pi / 180;
        e.X = roundToInt(cx - 162 * std::cos(rad));
        e.Y = roundToInt(cy - 162 * std::sin(rad));
        a += step;
        e.Radius = e.Selected ? 135 : (e.Hot ? 68 : 45);
    }
}

void TQuickMenu::Draw(TCanvas &ACanvas)
{
    const int rw = FRing.width();
    const int rh = FRing.height();
    const int rl = FACenterPoint.x() - rw / 2;
    const int rt = FACenterPoint.y() - rh / 2;
    ACanvas.StretchDrawPicture(platform::canvas::Rect(rl, rt, rl + rw, rt + rh), FRing);
    Calc();
    for (const TQuickMenuEntry &e : std::as_const(FQuickMenuEntries)) {
        const int s = e.Selected ? 135 : (e.Hot ? 68 : 45);
        // Halving drops the odd pixel, so a normal button of 45 is drawn 44 px wide, the same
        // width that isMouseOver tests.
        const int h = s / 2;
        const auto r = platform::canvas::Rect(e.X - h, e.Y - h, e.X + h, e.Y + h);
        ACanvas.StretchDrawPicture(r, e.Hot ? FBackHot : FBack);
        ACanvas.StretchDrawPicture(r, e.PngImg);
    }
    for (const TQuickMenuEntry &e : std::as_const(FQuickMenuEntries)) {
        if (!e.Hot)
            continue;
        const QImage &caption = captionPicture(ACanvas, e.FText);
        const int l = FACenterPoint.x() - caption.width() / 2;
        const int t = FACenterPoint.y() - caption.height() / 2;
        ACanvas.StretchDrawPicture(
            platform::canvas::Rect(l, t, l + caption.width(), t + caption.height()), caption);
    }
}

const QImage &TQuickMenu::captionPicture(const TCanvas &ACanvas, const QString &AText)
{
    // Written once per caption, colour and density onto a clear picture, which hovering
    // then only blends: laying the text out again on every mouse move costs more than all
    // the buttons together.
    const TColor color = FOwner->Layer7Color();
    const QString key = QStringLiteral("%1|%2|%3").arg(color).arg(ACanvas.PixelsPerInch()).arg(AText);
    const auto found = FCaptionPictures.constFind(key);
    if (found != FCaptionPictures.cend())
        return found.value();
    TCanvas measure;
    measure.SetPixelsPerInch(ACanvas.PixelsPerInch());
    const auto setFont = [color](TCanvas &c) {
        c.Brush().Style = platform::canvas::TBrushStyle::bsClear;
        c.Font().Name = QStringLiteral("Verdana");
        c.Font().SetSize(15);
        c.Font().Style = 0;
        c.Font().Color = color;
    };
    setFont(measure);
    // The lower bound of 1 keeps the image from being null when a caption measures zero in either
    // direction.
    QImage picture(std::max(measure.TextWidth(AText), 1), std::max(measure.TextHeight(AText), 1),
        QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        TCanvas writer(&picture);
        writer.SetPixelsPerInch(ACanvas.PixelsPerInch());
        setFont(writer);
        writer.TextOut(0, 0, AText);
        writer.FinishPainting();
    }
    // The reference points into the table and holds only until a later insert, so it has to be
    // used at once.
    return *FCaptionPictures.insert(key, picture);
}

bool TQuickMenu::isMouseOver(int aID, int aX, int aY) const
{
    const TQuickMenuEntry &e = FQuickMenuEntries.at(aID);
    // Before the first layout Radius is 0 and the region empty, so no pixel hits.
    const int h = e.Radius / 2;
    const QRegion region(QRect(e.X - h, e.Y - h, 2 * h, 2 * h), QRegion::Ellipse);
    return region.contains(QPoint(aX, aY));
}

void TQuickMenu::SetCenterPoint(const QPoint &P)
{
    const int w = FRing.width();
    const int h = FRing.height();
    // A ring 400 px wide in a control of 1000 px keeps its centre between 250 and 800. In a
    // control of 300 px the bounds cross (250 and 100), and the outer min makes it 100.
    FACenterPoint.setX(std::min(std::max(P.x(), w / 2 + 50), FOwner->Width() - w / 2));
    FACenterPoint.setY(std::min(std::max(P.y(), h / 2 + 50), FOwner->Height() - h / 2));
}

} // namespace plan
