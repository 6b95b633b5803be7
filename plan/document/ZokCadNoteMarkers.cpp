// The control's side of note pins: the marker pass after the shapes, the fading of the view
// behind an open note and which note is open.
#include "plan/document/ZokCad.h"
#include "plan/shapes/NoteObject.h"

#include <QRgb>

namespace plan {

void TZokCad::DrawNoteMarkers(platform::canvas::TCanvas &ACanvas, bool APrint)
{
    for (TBaseShape *shape : std::as_const(Shapes)) {
        if (auto *note = dynamic_cast<TNoteObject *>(shape))
            note->DrawNote(ACanvas, true, false, false, APrint);
    }
}

void TZokCad::FadeBackBitmap(platform::canvas::TCanvas &)
{
    if (FBackImage.format() != QImage::Format_RGB32)
        return;
    if (FBackCanvas)
        FBackCanvas->FinishPainting();
    auto fade = [](int c) { return int(255 - 0.25 * (255 - c)); };
    for (int y = 0; y < FBackImage.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(FBackImage.scanLine(y));
        for (int x = 0; x < FBackImage.width(); ++x) {
            const QRgb c = line[x];
            line[x] = qRgb(fade(qRed(c)), fade(qGreen(c)), fade(qBlue(c)));
        }
    }
}

void TZokCad::SetActiveNote(TBaseShape *ANote)
{
    TNoteObject *shown = nullptr;
    for (TBaseShape *shape : std::as_const(Shapes)) {
        if (auto *note = dynamic_cast<TNoteObject *>(shape)) {
            note->FActive = shape == ANote;
            if (note->FActive)
                shown = note;
        }
    }
    if (shown && OnShowNote)
        OnShowNote(shown);
}

} // namespace plan
