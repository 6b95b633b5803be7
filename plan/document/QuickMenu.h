// The ring quick menu: a ring picture drawn over the plan at the snap point, with one round
// button per drawing tool placed on a circle around its centre.
#pragma once

#include "plan/shapes/OperationMode.h"
#include "platform/rtl/Exception.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>

namespace platform::canvas {
class TCanvas;
}

namespace plan {

class TZokCad;

// A picture resource that the library does not hold.
class EResNotFound : public platform::rtl::Exception
{
public:
    using Exception::Exception;
};

// A picture of the library's quick-menu resources, found by its name without regard to case
// (the files are stored upper-case). A name without a picture raises.
QImage LoadQuickMenuPicture(const QString &AName);

// One button of the ring, in the order added.
struct TQuickMenuEntry
{
    bool Selected = false; // the button chosen last: drawn large
    bool Hot = false; // the button under the mouse
    TOperationMode OperationMode = omNothing;
    int X = 0; // centre in control pixels (Calc)
    int Y = 0;
    int Radius = 0; // the button's diameter in pixels (none until laid out)
    QString SrcFile;
    QImage PngImg;
    QString FText; // written in the ring's centre while the button is hot
};

class TQuickMenu
{
public:
    // Loads the ring and the two button backgrounds; the menu starts hidden.
    explicit TQuickMenu(TZokCad *AOwner);

    void Add(TOperationMode aOperationMode, const QString &SrcFile, const QString &AText);
    // Every button's centre and size from the centre point and the hot and selected flags.
    void Calc();
    // The ring at its natural size on the centre point, then the buttons and the hot caption.
    void Draw(platform::canvas::TCanvas &ACanvas);
    // Whether the pixel lies in the round region of entry aID (not range-checked).
    bool isMouseOver(int aID, int aX, int aY) const;

    QPoint CenterPoint() const { return FACenterPoint; }
    // Keeps the ring at least 50 px more than half its size off the left and top edges and
    // inside the right and bottom ones; the right and bottom bound win on small controls.
    void SetCenterPoint(const QPoint &P);
    bool Visible() const { return FVisible; }
    void SetVisible(bool AValue) { FVisible = AValue; }

    QList<TQuickMenuEntry> &Entries() { return FQuickMenuEntries; }
    const QList<TQuickMenuEntry> &Entries() const { return FQuickMenuEntries; }
    const QImage &Ring() const { return FRing; }

private:
    // The caption as a picture in the layer-7 colour on a clear background.
    const QImage &captionPicture(const platform::canvas::TCanvas &ACanvas, const QString &AText);

    TZokCad *FOwner;
    QList<TQuickMenuEntry> FQuickMenuEntries;
    QImage FRing;
    QImage FBack;
    QImage FBackHot;
    bool FVisible = false;
    QPoint FACenterPoint;
    QHash<QString, QImage> FCaptionPictures;
};

} // namespace plan
