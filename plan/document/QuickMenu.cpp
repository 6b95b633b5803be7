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
        const int h = s / 2;
        const auto r = platform::canvas::Rect(e.X - h, e.Y - h, e.X + h, e.Y + h);
        ACanvas.StretchDrawPicture(r, e.Hot ? FBackHot : FBack);
        ACanvas.StretchDrawPicture(r, e.PngImg);
    }
    ACanvas.Brush().Style = platform::canvas::TBrushStyle::bsClear;
    ACanvas.Font().Name = QStringLiteral("Verdana");
    ACanvas.Font().SetSize(15);
    ACanvas.Font().Style = 0;
    ACanvas.Font().Color = FOwner->Layer7Color();
    for (const TQuickMenuEntry &e : std::as_const(FQuickMenuEntries)) {
        if (!e.Hot)
            continue;
        ACanvas.TextOut(FACenterPoint.x() - ACanvas.TextWidth(e.FText) / 2,
            FACenterPoint.y() - ACanvas.TextHeight(e.FText) / 2, e.FText);
    }
}

bool TQuickMenu::isMouseOver(int aID, int aX, int aY) const
{
    const TQuickMenuEntry &e = FQuickMenuEntries.at(aID);
    const int h = e.Radius / 2;
    const QRegion region(QRect(e.X - h, e.Y - h, 2 * h, 2 * h), QRegion::Ellipse);
    return region.contains(QPoint(aX, aY));
}

void TQuickMenu::SetCenterPoint(const QPoint &P)
{
    const int w = FRing.width();
    const int h = FRing.height();
    FACenterPoint.setX(std::min(std::max(P.x(), w / 2 + 50), FOwner->Width() - w / 2));
    FACenterPoint.setY(std::min(std::max(P.y(), h / 2 + 50), FOwner->Height() - h / 2));
}

} // namespace plan
