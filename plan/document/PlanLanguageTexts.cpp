/*
 * Holds the built-in German and English texts in a single table and hands them out through a
 * callback. ForEachPlanLangEntry walks the table once for the German block, once to find three
 * rows that sit elsewhere in English, and once more for the English block, so the order of the
 * rows decides the order of the calls. The keys include those OperationModeCaptionSource returns
 * for tool captions, together with others for hints, messages and colours. The table is constant
 * and each call converts its texts afresh, so nothing carries over from one call to the next.
 */
#include "plan/document/PlanLanguage.h"

#include <string_view>

namespace plan {

namespace {

// The table fills the fields by position: key, German, English. A row with a field left out would
// still compile and hold a null pointer there, so each row needs all three.
struct LangRow
{
    // Matched exactly, by case and spelling. Neck and neck are two entries with different texts,
    // and gruen and grün are two entries that share the English "Green", so a key must not be
    // tidied into its near twin.
    const char16_t *Key;
    const char16_t *German;
    const char16_t *English;
};

// One row per key, in the order of the German block. Leading and trailing blanks belong to
// the texts: callers put numbers and names around them.
const LangRow langRows[] = {
    { u"mbreite", u" m,   Breite", u" m,   Width" },
    { u"distanz", u"<Distanz>", u"<distance>" },
    { u"laenge", u"<Länge>", u"<length>" },
    { u"winkel", u"<Winkel>", u"<angle>" },
    { u"xglob", u"<X glob>", u"<X glob>" },
    { u"xlok", u"<X lokal>", u"<X local>" },
    { u"yglob", u"<Y glob>", u"<Y glob>" },
    { u"ylok", u"<Y lokal>", u"<Y local>" },
    { u"auswahl", u"Auswahl", u"Select" },
    { u"auswahlcont", u"Container aus Objekt erzeugen", u"Container from Object" },
    { u"bemass", u"Bemaßung", u"Dimension" },
    { u"bewegehp", u"Bewege Hilfspunkt", u"Move Auxiliary Point" },
    { u"bewegeobj", u"Bewege Objekt", u"Move Object" },
    { u"bewegepunkt", u"Bewege Punkt", u"Move Point" },
    { u"bewegerotpt", u"Bewege Rotationspunkt", u"Move Rotation Point" },
    { u"bezier", u"Bezierkurve", u"Bezier Curve" },
    { u"bildgrafik", u"Bild / Grafik", u"Image" },
    { u"fluchtmsg1",
        u"Bitte verschieben Sie die Maus, um die Breite des Fluchtweges zu definieren.",
        u"Please move the mouse to define the width of the escape route." },
    { u"fluchtmsg2",
        u"Bitte verschieben Sie die Maus, um die Breite des Fluchtweges zu definieren. Klicken "
        u"Sie die linke Maustaste um das Objekt fertigzustellen",
        u"Please move the mouse to define the width of the escape route. Click to finish "
        u"drawing." },
    { u"blau", u"blau", u"Blue" },
    { u"bogen", u"Bogen", u"Arc" },
    { u"braun", u"braun", u"Brown" },
    { u"brh", u"BRH =", u"Ballustrade Height =" },
    { u"contaufloesen", u"Container auflösen", u"Dissolve Container" },
    { u"contcreate", u"Container erzeugen", u"Create Container" },
    { u"contfinish", u"Container-Bearbeiten-Modus beenden ...", u"Exit Edit-Container Mode" },
    { u"datei", u"Datei", u"File" },
    { u"eckeabrunden", u"Ecke abrunden", u"Round Corner" },
    { u"eckeextr", u"Ecke extrudieren", u"Extrude Corner" },
    { u"eigenschaft", u"Eigenschaften verändern", u"Modify Properties" },
    { u"ellipse", u"Ellipse", u"Ellipse" },
    { u"nocontainerfound", u"Es wurde kein geeignetes Container Objekt gefunden.",
        u"Could not find a suitable container object." },
    { u"fensteraufwand", u"Fenster auf Wand", u"Window on Wall" },
    { u"fensternuraufwand", u"Fenster können nur auf Wandobjekten platziert werden.",
        u"Windows can only be placed on wall objects." },
    { u"fluchtbereicherstellenpg", u"Fluchtbereich erstellen (Polygon)",
        u"Create Escape Area (Polygon)" },
    { u"fluchtbereicherstellenrt", u"Fluchtbereich erstellen (Rechteck)",
        u"Create Escape Area (Rectangle)" },
    { u"fluchtweg", u"Fluchtweg", u"Escape Route" },
    { u"objektausvorlage", u"Objekt aus Vorlage", u"Object from Stencil" },
    { u"objektauszwischenablageaufwand", u"Objekt aus Zwischenablage auf Wand",
        u"Object from Clipboard on Wall" },
    { u"objektauszwischenablage", u"Objekt aus Zwischenablage", u"Object from Clipboard" },
    { u"fuegesymbolein", u"Füge Symbol ein", u"Insert Symbol" },
    { u"gelb", u"gelb", u"Yellow" },
    { u"grafik", u"Grafik", u"Graphic" },
    { u"gruen", u"gruen", u"Green" },
    { u"grün", u"grün", u"Green" },
    { u"gruppeauflösen", u"Gruppe auflösen", u"Ungroup" },
    { u"altmsg1", u"Halten Sie die [ALT] Taste gedrückt, um das Objekt wiederholt einzufügen",
        u"Hold down the [Alt] key to repeatedly insert the object." },
    { u"spiralstairmsg1",
        u"Benutzen Sie die Tasten [+] und [-] um die Anzahl der eingefügten Punkte zu erhöhen "
        u"oder zu verringern.",
        u"Use the keys [+] and [-] to increase or decrease the number of points" },
    { u"hilfsliniebewegen", u"Hilfslinie bewegen", u"Move Reference Line" },
    { u"hilfslinieerzeugen", u"Hilfslinie erzeugen", u"Create Reference Line" },
    { u"hinweise", u"Hinweise", u"Hints" },
    { u"hinweisliniestandort", u"Hinweislinie zum Standort", u"Marker Line to Location" },
    { u"importieredxfdwg", u"DXF/DWG importieren", u"Import DXF/DWG" },
    { u"isoliertetreppe", u"Einfache Treppe", u"Straight Staircase" },
    { u"kannnichtgeoeffnet", u"Die Datei kann nicht geöffnet werden.",
        u"The file cannot be opened." },
    { u"kreis", u"Kreis", u"Circle" },
    { u"kreis2", u"Kreis durch 2 Punkte", u"Circle Through Two Points" },
    { u"kreis3", u"Kreis durch 3 Punkte", u"Circle Through Three Points" },
    { u"laengem", u"Länge[m]", u"Length[m]" },
    { u"laenge=", u"Länge=", u"Length=" },
    { u"laufrpfeil", u"Laufrichtungspfeil", u"Direction Arrow" },
    { u"layererz", u"Layer erzeugen", u"Create Layer" },
    { u"layeraendern", u"Layereigenschaft ändern", u"Modify Layer Properties" },
    { u"lfoermigetreppe", u"L-förmige Treppe", u"L-Shaped Staircase" },
    { u"lspiralstair", u"Wendeltreppe", u"Spiral Staircase" },
    { u"linie", u"Linie", u"Line" },
    { u"massstab", u"Maßstab über Distanz festlegen", u"Set Scale by Distance" },
    { u"massstabveraendern", u"Maßstab verändern", u"Modify Scale" },
    { u"mkopielinear", u"Mehrfachkopie Linear", u"Multicopy Linear" },
    { u"mkopiematrix", u"Mehrfachkopie Matrix", u"Multicopy Matrix" },
    { u"mkopieradial", u"Mehrfachkopie Radial", u"Multicopy Circular" },
    { u"Neck", u"N-Eck", u"N-Sided Polygon" },
    { u"neck", u"n-Eck", u"n-sided polygon" },
    { u"objekt", u"Objekt", u"Object" },
    { u"objektwandbewegen", u"Objekt auf Wand bewegen", u"Move Object on Wall" },
    { u"objektwandplatzieren", u"Objekt auf Wand platzieren", u"Place Object on Wall" },
    { u"objektbewegen", u"Objekt bewegen", u"Move Object" },
    { u"objekteinfuegen", u"Objekt einfügen", u"Insert Object" },
    { u"objekterzeugen", u"Objekt erzeugen", u"Create Object" },
    { u"objektleoschen", u"Objekt löschen", u"Delete Object" },
    { u"objektrotieren", u"Objekt rotieren", u"Rotate Object" },
    { u"objektskalieren", u"Objekt skalieren", u"Scale Object" },
    { u"objektgruppieren", u"Objekte gruppieren", u"Group Objects" },
    { u"offsetklonen1", u"Versetzt klonen", u"Offset Clone" },
    { u"offsetklonen2", u"Versetzt klonen (orthogonal)", u"Offset Clone (Orthogonal)" },
    { u"orange", u"orange", u"Orange" },
    { u"orthowand", u"Orthogonale Wand", u"Orthogonal Wall" },
    { u"pfeilrichtung", u"Pfeil für Richtungsangabe", u"Direction Arrow" },
    { u"planformataendern", u"Planformat verändern", u"Modify Format" },
    { u"planraster", u"Planraster", u"Raster" },
    { u"polygon", u"Polygon", u"Polygon" },
    { u"polylinie", u"Poly-Linie", u"Polyline" },
    { u"punkteinfuegen1", u"Punkt einfügen", u"Insert Point" },
    { u"punktbewegen", u"Punkt bewegen", u"Move Point" },
    { u"punkteinfuegen2", u"Punkt Einfügen", u"Insert Point" },
    { u"raum", u"Raum (", u"Room (" },
    { u"raumbeschriftung", u"Raumbeschriftung", u"Room Label" },
    { u"rechteck", u"Rechteck", u"Rectangle" },
    { u"reihenje", u" Reihen je ", u" Rows - " },
    { u"richtungsangabe", u"Richtungsangabe", u"Direction" },
    { u"rot", u"rot", u"Red" },
    { u"rotationspunktbewegen", u"Rotationspunkt bewegen", u"Move Rotation Point" },
    { u"rotieren", u"Rotieren", u"Rotate" },
    { u"schlauch", u"Schlauch", u"Tube" },
    { u"schnittpunkt", u"Wand am Schnittpunkt teilen", u"Split Wall at Point" },
    { u"schwarz", u"schwarz", u"Black" },
    { u"sichtbbversch", u"Sichtbereich verschieben", u"Pan View" },
    { u"skalieren", u"Skalieren", u"Scale" },
    { u"stg", u"Stg.", u"Slope" },
    { u"stuhl", u" Stuhl", u" Chair" },
    { u"stuehle", u" Stühle", u" Chairs" },
    { u"stuhlreihe", u"Stuhlreihen", u"Chair Rows" },
    { u"teilwand", u"Teilwand entfernen", u"Remove Wall" },
    { u"text", u"Text", u"Text" },
    { u"textobjekt", u"Textobjekt", u"Text Object" },
    { u"tischundstuhl", u"Tische und Stühle", u"Tables and Chairs" },
    { u"treppenzug", u"Treppenzug", u"Stair Flight" },
    { u"tueraufwand", u"Tür auf Wand", u"Door on Wall" },
    { u"ufoermigetreppe", u"U-förmige Treppe", u"U-Shaped Staircase" },
    { u"objektplatz1", u"Um Objekte genau zu platzieren, drücken Sie die [CTRL]+[PFEILTASTE]",
        u"To place objects accurately, press [CTRL] + [ARROW KEY]" },
    { u"objektplatz2", u"Um Objekte proportional zu skalieren halten Sie die [CTRL] gedrückt.",
        u"To scale objects proportionally hold down the [CTRL] key." },
    { u"unbekanntesdateiformat1", u"Unbekanntes Dateiformat.", u"Unknown file format." },
    { u"unbekanntesdateiformat2", u"Das Dateiformat wird nicht unterstützt.",
        u"The file format is not supported." },
    { u"vergr1", u"Vegrößerungsbereich festlegen", u"Zoom In" },
    { u"vergr2", u"Vegrößerungsbereich mit der Maus aufziehen", u"Zoom Area" },
    { u"veränderungwand", u"Veränderung Wand", u"Modify Wall" },
    { u"wandobjektbewegen", u"Wandobjekt bewegen", u"Move Wall" },
    { u"wandobjekterzeugen", u"Wandobjekt erzeugen", u"Create Wall" },
    { u"wandobjektloescen", u"Wandobjekt löschen", u"Delete Wall" },
    { u"wandobjektverändern", u"Wandobjekt verändern", u"Modify Wall Object" },
    { u"weiß", u"weiß", u"White" },
    { u"zaun", u"Zaun", u"Fence" },
    { u"zusammenpolygon", u"Zusammenhängendes Polygon", u"Polygon from Enclosed Area" },
    { u"zusammenwand", u"Zusammenhängende Wand", u"Wall" },
    { u"auswahlmodus", u"Auswahlmodus ändern", u"Change Selection Mode" },
};

// Comparing two char16_t pointers with == would compare addresses, and equal literals need not
// share one. Wrapping them in views compares the characters up to the terminating zero, so both
// arguments must be non-null. The comparison is by code unit: "gruen" does not equal "grün".
bool sameKey(const char16_t *a, const char16_t *b)
{
    return std::u16string_view(a) == std::u16string_view(b);
}

QString text(const char16_t *value)
{
    // With no length given, fromUtf16 reads up to the terminating zero and copies the characters,
    // so the QString does not depend on the literal.
    return QString::fromUtf16(value);
}

} // namespace

// Calls add twice for each row, first with 0 and later with 1 as lid, all German entries before
// the first English one. The strings passed are temporaries that end with the call, so add has to
// copy what it wants to keep. An empty std::function throws std::bad_function_call at the first
// row, and an exception from add ends the walk with the remaining entries not handed out.
void ForEachPlanLangEntry(
    const std::function<void(int lid, const QString &key, const QString &text)> &add)
{
    // German needs no reordering: the table itself is written in this order, so moving a row
    // changes this block and, for all but the three rows picked out below, the English one as
    // well.
    for (const LangRow &row : langRows)
        add(0, text(row.Key), text(row.German));

    // The English block keeps the German order, but the spiral stair's caption follows the
    // green colour name, and its hint and the selection-mode caption come last.
    const auto addEnglish = [&](const LangRow &row) { add(1, text(row.Key), text(row.English)); };
    // Addresses of the three rows, found before the English block starts because the spiral
    // stair's row is needed at gruen, well before the walk reaches it. All three are dereferenced
    // below without a test, so lspiralstair, spiralstairmsg1 and auswahlmodus must stay in the
    // table under exactly these keys.
    const LangRow *spiralStair = nullptr;
    const LangRow *spiralStairHint = nullptr;
    const LangRow *selectionMode = nullptr;
    // The loop variable is a reference, so &row is the address of the table element and stays
    // valid after the loop; with a copy it would dangle.
    for (const LangRow &row : langRows) {
        if (sameKey(row.Key, u"lspiralstair"))
            spiralStair = &row;
        else if (sameKey(row.Key, u"spiralstairmsg1"))
            spiralStairHint = &row;
        else if (sameKey(row.Key, u"auswahlmodus"))
            selectionMode = &row;
    }
    // Around gruen the result is grafik, gruen, lspiralstair, grün, gruppeauflösen, altmsg1,
    // hilfsliniebewegen, while the German block has spiralstairmsg1 after altmsg1 and lspiralstair
    // after lfoermigetreppe.
    for (const LangRow &row : langRows) {
        // Skipped by address, not by key, so exactly the rows found above are left out here; each
        // is added at its own place below.
        if (&row == spiralStair || &row == spiralStairHint || &row == selectionMode)
            continue;
        addEnglish(row);
        // Runs after gruen itself has been added, which puts the caption behind it. This is the
        // only place that adds the English spiral stair caption, so without a gruen row it would
        // be missing, and with two such rows it would come twice.
        if (sameKey(row.Key, u"gruen"))
            addEnglish(*spiralStair);
    }
    // The hint goes before the selection-mode caption: the block ends zusammenwand,
    // spiralstairmsg1, auswahlmodus. In the table auswahlmodus is already the last row, yet it is
    // held back so that the hint can come in ahead of it.
    addEnglish(*spiralStairHint);
    addEnglish(*selectionMode);
}

} // namespace plan
