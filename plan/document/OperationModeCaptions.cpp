/*
 * Maps a tool mode to the source of its name rather than to the name itself. A mode yields a key
 * for the language table, a fixed German caption, or an empty result, and at most one of the two
 * pointers is set. The keys are spelled as in the Key column of PlanLanguageTexts.cpp, so a key
 * renamed there has to be renamed here too. The function keeps no state, and the pointers it
 * returns refer to string literals, which stay valid for the whole run.
 */
#include "plan/document/PlanLanguage.h"

namespace plan {

TOperationModeCaption OperationModeCaptionSource(TOperationMode mode)
{
    // The two helpers fill one pointer each and leave the other null, so a caller can tell a key
    // from a finished caption by which one is set.
    const auto key = [](const char16_t *k) { return TOperationModeCaption { k, nullptr }; };
    const auto fixed = [](const char16_t *c) { return TOperationModeCaption { nullptr, c }; };
    // There is no default label, so a compiler that checks switches over enums can point out a
    // mode added without a case here.
    switch (mode) {
    // Tools named by a text of the language table; several tools share one.
    case omSelecting:
        return key(u"auswahl");
    case omPanningIntern:
        return key(u"sichtbbversch");
    // Takes the text "Linie" / "Line"; the table's separate polylinie entry is not used here.
    case omPolyLine:
        return key(u"linie");
    case omPolygon:
        return key(u"polygon");
    case omCircle:
        return key(u"kreis");
    case omEllipse:
        return key(u"ellipse");
    case omRectangle:
        return key(u"rechteck");
    // The capital matters: the table also has neck, with the texts "n-Eck" and "n-sided polygon"
    // instead of "N-Eck" and "N-Sided Polygon".
    case omPolyangle:
        return key(u"Neck");
    case omArc:
        return key(u"bogen");
    case omTubular:
        return key(u"schlauch");
    case omBezier:
        return key(u"bezier");
    case omTextObject:
        return key(u"textobjekt");
    case omGraphic:
        return key(u"bildgrafik");
    // The numbers run against the order of the cases: vergr2 is "Zoom Area" in English, vergr1 is
    // "Zoom In".
    case omZoomInRect:
        return key(u"vergr2");
    case omZoomInRectHandle:
        return key(u"vergr1");
    case omWall:
        return key(u"zusammenwand");
    case omWallMode1:
        return key(u"zusammenwand");
    case omStair:
        return key(u"treppenzug");
    case omSimpleStair:
        return key(u"isoliertetreppe");
    case omLStair:
        return key(u"lfoermigetreppe");
    case omUStair:
        return key(u"ufoermigetreppe");
    case omSpiralStair:
        return key(u"lspiralstair");
    case omMoveVertex:
        return key(u"bewegepunkt");
    case omMoveShape:
        return key(u"bewegeobj");
    case omMoveBezierHelpVertex:
        return key(u"bewegehp");
    case omMoveCenterPoint:
        return key(u"bewegerotpt");
    case omPasteShapesFromClipboard:
        return key(u"objektauszwischenablage");
    case omPasteShapesFromClipboardWallObject:
        return key(u"objektauszwischenablageaufwand");
    case omPasteFromStencil:
        return key(u"objektausvorlage");
    // omPreScale and omPreRotate carry the captions; omScale and omRotate are in the group at the
    // end that returns none.
    case omPreScale:
        return key(u"skalieren");
    case omPreRotate:
        return key(u"rotieren");
    case omCreateMarkerLine:
        return key(u"hinweisliniestandort");
    case omCreateMarkerLine2:
        return key(u"hinweisliniestandort");
    case omPlaceObjectOnWall:
        return key(u"objektwandplatzieren");
    case omDoor:
        return key(u"tueraufwand");
    case omWindow:
        return key(u"fensteraufwand");
    case omMoveObjectOnWall:
        return key(u"objektwandbewegen");
    case omSplitWall:
        return key(u"schnittpunkt");
    case omInsertPoint:
        return key(u"punkteinfuegen1");
    // teilwand reads "Teilwand entfernen", a removal; omMoveWall below has the fixed caption
    // "Teilwand bewegen".
    case omCutWall:
        return key(u"teilwand");
    case omCreateOrthoWall:
        return key(u"orthowand");
    case omExtrudeEdge:
        return key(u"eckeextr");
    case omRoundEdge:
        return key(u"eckeabrunden");
    case omCreateRefLine:
        return key(u"hilfslinieerzeugen");
    case omModifyRefLine:
        return key(u"hilfsliniebewegen");
    case omDimension:
        return key(u"bemass");
    case omDimensionRoom:
        return key(u"raumbeschriftung");
    case omPanningExtern:
        return key(u"sichtbbversch");
    case omEscapeArea:
        return key(u"fluchtbereicherstellenrt");
    case omEscapeAreaPoly:
        return key(u"fluchtbereicherstellenpg");
    // In English this reads "Direction Arrow", the same as laufrpfeil for omDirectionArrow; only
    // the German texts differ.
    case omArrow:
        return key(u"pfeilrichtung");
    case omCircle2:
        return key(u"kreis2");
    case omCircle3:
        return key(u"kreis3");
    case omFindShapes:
        return key(u"zusammenpolygon");
    case omBuildContainer:
        return key(u"auswahlcont");
    case omSetRatioByDistance:
        return key(u"massstab");
    case omPatternGridPoly:
        return key(u"planraster");
    case omPatternGrid:
        return key(u"planraster");
    case omImportDXFInRect:
        return key(u"importieredxfdwg");
    case omMultiCopyLinear:
        return key(u"mkopielinear");
    case omMultiCopyMatrix:
        return key(u"mkopiematrix");
    case omMultiCopyRadial:
        return key(u"mkopieradial");
    case omCloneObject:
        return key(u"offsetklonen1");
    case omCloneObjectOrtho:
        return key(u"offsetklonen2");
    case omChairs:
        return key(u"stuhlreihe");
    case omTable:
        return key(u"tischundstuhl");
    case omFence:
        return key(u"zaun");
    case omDirectionArrow:
        return key(u"laufrpfeil");
    case omEscapeRoute:
        return key(u"fluchtweg");
    case omEscapeRouteCircular:
        return key(u"fluchtweg");
    case omSwitchDynamicGroupMode:
        return key(u"auswahlmodus");
    case omDimensionRoomRect:
        return key(u"raumbeschriftung");

    // Tools whose caption reads the same in both languages.
    case omSelectingCutMode:
        return fixed(u"Auswahl - Schnitt");
    case omSelectingPOLY:
        return fixed(u"Auswahl - Polygon");
    case omScaleRuler:
        return fixed(u"Maßstabsleiste");
    case omCurvedPolygon:
        return fixed(u"Gekrümmtes Polygon");
    case omMoveWall:
        return fixed(u"Teilwand bewegen");
    case omRevisionCloud:
        return fixed(u"Revisionswolke");
    case omRevisionCloudRect:
        return fixed(u"Revisionswolke");
    case omRevisionCloudCircular:
        return fixed(u"Revisionswolke");
    case omXRef:
        return fixed(u"Externe Referenz (XRef)");
    case omMeasureLine:
        return fixed(u"Messen - Distanz");
    case omMeasureAngle:
        return fixed(u"Messen - Winkel");
    case omNoteObject:
        return fixed(u"Notiz");
    case omScaleObjectOnWall:
        return fixed(u"Wandobjekt skalieren");
    case omFireBrigadeAccessCurve:
        return fixed(u"Feuerwehrzufahrt - Kurve");

    // Working states that are never shown as a tool.
    case omNothing:
    case omRoom_Type1:
    case omScale:
    case omRotate:
    case omFindWalls:
    case omFindShapes2:
    case omPipette:
    case omMoveShapeLayer:
    case omEnhGrapic:
        break;
    }
    // Reached by the modes listed just above and by a value that matches no case; both pointers
    // are null, so a caller has to test them before building a string.
    return {};
}

} // namespace plan
