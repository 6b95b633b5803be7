/*
 * Fixes the signatures through which the plan control reports to its host, as std::function
 * aliases, with the small enums they carry. The sender comes first in each of them. Where a
 * parameter is a non-const reference to a string or a bool, the handler answers through it, and
 * the caller reads it after the call. An alias nobody assigned is an empty function that throws
 * when called, so it has to be tested first.
 */
#pragma once

#include "plan/core/PlanObject.h"
#include "plan/shapes/ZokCadSettings.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace platform::canvas {
class TCanvas;
}

namespace plan {

// Kinds of the plan control's notifications. Sender is the control, or its undo stack
// where the stack reports.
enum TProgressStage : std::uint8_t { psStarting = 0, psRunning = 1, psEnding = 2 };
// Each flag is a bit of its own, so they combine in one TShiftState: ssShift with ssLeft is 9, and
// 9 & ssLeft is non-zero.
enum TShiftStateFlag : std::uint8_t {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64,
};
using TShiftState = std::uint8_t; // or-ed TShiftStateFlag

using TProgressEvent
    = std::function<void(TObject *Sender, TProgressStage Stage, std::uint8_t PercentDone,
        bool RedrawNow, const platform::canvas::TRect &R, const QString &Msg)>;
using TPipetteColorSelectEvent = std::function<void(TObject *Sender, TColor AColor)>;
using TOnSetRatioByDistanceEventType = std::function<void(
    TObject *Sender, double ADistancePixel, double ADistanceMeter, float ARatio, float AZoom)>;
using TSetHintMessageEvent = std::function<void(TObject *Sender, const QString &AHint)>;
using TOnCustomDrawEvent = std::function<void(
    TObject *Sender, platform::canvas::TCanvas &ACanvas, const platform::canvas::TRect &ARect)>;
using TOnGetDXFConvertedFileNameType
    = std::function<void(TObject *Sender, const QString &ADXFileName, QString &APDFFileName)>;
using TOnGetXRefFileName = std::function<void(TObject *Sender, QString &AFileName, bool &ACancel)>;
using TOnVerifySaveEvent = std::function<void(TObject *Sender, const QString &AFileName)>;
using TOnShapeMouseDownEventType = std::function<void(
    TObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y, bool &AHandled)>;

} // namespace plan
