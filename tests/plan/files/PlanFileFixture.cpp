/*
 * Builds sample plans, writes them to memory in the plan and device formats, and turns plans back
 * into text that tests can compare. The fill and add functions put shapes with known, varied
 * values into a plan, the byte functions save it, and the describe functions list its values so
 * that two plans can be compared as strings. Smaller helpers split saved bytes into ids or blocks
 * and log progress events. ConverterFixture supplies an empty plan together with a scripted dialog
 * service.
 */
#include "PlanFileFixture.h"

#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "plan/shapes/Arc.h"
#include "plan/shapes/Bezier.h"
#include "plan/shapes/CurvedPolygon.h"
#include "plan/shapes/Dimension.h"
#include "plan/shapes/DimensionRoom.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/NoteObject.h"
#include "plan/shapes/RevisionCloud.h"
#include "plan/shapes/ScaleRuler.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/TextObject.h"
#include "plan/shapes/Wall.h"

using namespace plan;
using platform::rtl::TMemoryStream;

namespace plantest {

namespace {

// Plans made by the fixture get the address of this object, so it has static storage and outlives
// them.
const platform::canvas::FixedScreenDensity density96(96);

// Nine significant digits are enough to tell any two different floats apart, while doubles that
// differ only beyond the ninth digit give the same text.
QString num(double v)
{
    return QString::number(v, 'g', 9);
}

} // namespace

// Reads one value after another to the end of the stream and keeps only the ids, in file order
// with duplicates. The values have to be read as well, since that is what moves the stream to the
// next id.
QList<int> itemIds(const QByteArray &bytes)
{
    TMemoryStream stream(bytes);
    QList<int> ids;
    TAdditionalValues additional;
    while (!IsStreamEnd(stream)) {
        std::int32_t id = -1;
        TRawVariant value;
        ReadRawValue(stream, id, value, additional);
        ids.append(id);
    }
    return ids;
}

// Walks the blocks without interpreting their contents. Each has an eight-byte head, the tag and
// then the payload size, and the size leads to the next head. The first payload therefore starts
// at 14 + 8 = 22, and if it is 10 bytes long the next head is at 32. Fewer than eight bytes at the
// end cannot hold a head and are ignored.
QList<Block> blocksOf(const QByteArray &bytes)
{
    TMemoryStream stream(bytes);
    stream.SetPosition(14); // lead and version
    QList<Block> blocks;
    while (stream.Remaining() >= 8) {
        Block b;
        b.tag = stream.ReadInt32();
        b.size = stream.ReadInt32();
        // The offset is taken after the head was read, so it points at the payload and counts from
        // the start of the whole file.
        b.offset = qsizetype(stream.Position());
        blocks.append(b);
        stream.SetPosition(stream.Position() + b.size);
    }
    return blocks;
}

QList<int> tagsOf(const QByteArray &bytes)
{
    QList<int> tags;
    for (const Block &b : blocksOf(bytes))
        tags.append(b.tag);
    return tags;
}

// Fills the plan with two layers, two reference lines, a title and the given number of shapes.
// Every value follows from the index, so two calls with the same count give the same shapes apart
// from what the plan itself assigns, such as layer GUIDs. With a count of 0 only the plan settings
// are filled.
void fillPlan(TZokCad &cad, int shapes)
{
    TLayer *walls = cad.AddLayer(cad.Layers, QStringLiteral("Wände"), QString());
    walls->Pen.Color = 0x112233;
    walls->Pen.Width = 3;
    walls->Brush.Style = platform::canvas::TBrushStyle::bsCross;
    walls->LineWidth = 0.35;
    walls->Locked = true;
    TLayer *notes = cad.AddLayer(cad.Layers, QStringLiteral("Notizen"), true, QString());
    notes->Visible = false;
    notes->ColorIndex = 4;
    cad.AddReferenceLine(1.5, true);
    cad.AddReferenceLine(-2.25, false);
    // Deliberately unsorted, so a lost order shows up in the symbols line of describe.
    cad.FOrderedSymbolList = { 7, 3, 11 };
    cad.TitleSettings.Text = QStringLiteral("Erdgeschoss");
    cad.DrawDocumentTitle = true;
    cad.SetRatio(100);

    // The different divisors mix the properties from shape to shape. Shape 5, for example, is a
    // polyline on the wall layer with an angle of 75, line width 0.5, two arrow points and 3 + 5 %
    // 4 = 4 points.
    for (int i = 0; i < shapes; ++i) {
        TBaseShape *s = cad.NewShape(i % 3 == 2 ? soPolyLine : soBaseObject);
        s->FName = QStringLiteral("Objekt %1").arg(i);
        // Even shapes carry an empty layer GUID, which covers shapes without a layer.
        s->FLayer = i % 2 ? walls->GUID : QString();
        s->FAngle = float(i % 7) * 15.0f;
        s->FColorIndex = i % 5;
        s->FSymbolID = i;
        s->FSymbolName = i % 4 ? QString() : QStringLiteral("Feuerlöscher");
        s->SetLineWidthMM((i % 3) * 0.25);
        s->FArrowPoints = i % 4 == 1 ? 2 : 1;
        s->FPen.Style = i % 5 == 3 ? platform::canvas::TPenStyle::psDash
                                   : platform::canvas::TPenStyle::psSolid;
        s->FBrush.Color = platform::canvas::TColor(0x10203 * (i % 9));
        s->F_SP[0] = QStringLiteral("Raum %1").arg(i);
        s->FCenterPoint = MyPoint(float(i), float(-i));
        s->FCenterPoint.Moveable = true;
        for (int p = 0; p < 3 + i % 4; ++p) {
            TMyPoint pt = MyPoint(float(i + p * 0.5), float(p * 1.25 - i));
            pt.Moveable = true;
            s->Points.append(pt);
        }
        // Shapes 0, 6, 12 and so on get a hatch, so plans of two or more shapes hold both hatched
        // and plain ones.
        if (i % 6 == 0)
            s->AddSchraffur(0.5, 45, MyPoint(0.25f, 0.5f), 0.1, 0.2, true, { 0.5, -0.25 },
                QStringLiteral("ANSI31"), stUserDefined, 0);
        cad.AddShape(s);
    }
}

namespace {

// A new shape of that kind with the points moved by (dx, dy), added to the plan.
TBaseShape *addShapeAt(
    TZokCad &cad, TShapeObject code, std::initializer_list<QPointF> points, float dx, float dy)
{
    TBaseShape *s = cad.NewShape(code);
    for (const QPointF &p : points)
        s->AddPoint(MyPoint(float(p.x()) + dx, float(p.y()) + dy));
    cad.AddShape(s);
    return s;
}

} // namespace

// Adds one shape of each basic kind, with values set by hand where a default could hide a loss.
// The offsets are added to every coordinate, so the set can be placed more than once without
// overlap: with dx 10 the rectangle starts at x = 14. The casts rely on NewShape returning the
// class that belongs to the code.
void addBasicShapes(TZokCad &cad, float dx, float dy)
{
    auto add = [&](TShapeObject code, std::initializer_list<QPointF> points) {
        return addShapeAt(cad, code, points, dx, dy);
    };
    TBaseShape *line = add(soPolyLine, { { 0, 0 }, { 2, 0.5 }, { 3, 2 } });
    // The bulge and the tags sit on different points, so values attached to the wrong point can be
    // noticed. Of these, describe prints only the bulge.
    line->Points[0].bulge = 0.4;
    line->Points[1].Tag = 5;
    line->Points[1].PTType = 2;
    line->FArrowType = 3;
    add(soRectangle, { { 4, 0 }, { 6, 0 }, { 6, 1.5 }, { 4, 1.5 } })->FSolidFuellung = true;
    // The order of the corners makes the outline cross itself at (8, 1), unlike the rectangle
    // before it.
    add(soPolygon, { { 7, 0 }, { 9, 2 }, { 9, 0 }, { 7, 2 } });

    auto *ellipse = dynamic_cast<TEllipse *>(add(soEllipse, { { 1, 4 } }));
    ellipse->FRadiusX = 1.5;
    ellipse->FRadiusY = 0.75;
    ellipse->FAngle = 30;
    // Comes after the radii and the angle, so that it works with the final values.
    ellipse->Construct();

    // Arc and curve get their points from their own build methods instead of the add helper, and
    // enter the plan only when complete.
    auto *arc = dynamic_cast<TArc *>(cad.NewShape(soArc));
    arc->FCounterClockWise = false;
    arc->FDrawFromMittelPunkt = true;
    arc->BuildArc(MyPoint(5 + dx, 4 + dy), 1.25, 0.5, 10, 200);
    cad.AddShape(arc);

    auto *curve = dynamic_cast<TBezier *>(cad.NewShape(soBezier));
    curve->AddBezierPoint(MyPoint(8 + dx, 4 + dy), false);
    curve->AddBezierPoint(MyPoint(9 + dx, 3 + dy), true);
    curve->AddBezierPoint(MyPoint(10 + dx, 5 + dy), false);
    cad.AddShape(curve);

    auto *curved = dynamic_cast<TCurvedPolygon *>(
        add(soCurvedPolygon, { { 0, 7 }, { 1, 6 }, { 2, 7.5 }, { 1, 8 } }));
    curved->Construct();

    auto *cloud = dynamic_cast<TRevisionCloud *>(
        add(soRevisionCloud, { { 4, 6 }, { 7, 6 }, { 7, 8 }, { 4, 8 } }));
    cloud->FInverted = true;
    cloud->FSegCount = 5;
    cloud->FSteepness = 80;
}

// Adds a text, a dimension, a room dimension and a scale ruler, moved by the offsets. The text
// holds a line break and the help line distance is negative, two values that a format could easily
// mangle.
void addAnnotationShapes(TZokCad &cad, float dx, float dy)
{
    auto add = [&](TShapeObject code, std::initializer_list<QPointF> points) {
        return addShapeAt(cad, code, points, dx, dy);
    };
    auto *text = dynamic_cast<TTextObject *>(cad.NewShape(soText));
    text->FText = QStringLiteral("Zwei\r\nZeilen");
    text->FSizeinMM = 2.5;
    text->FOrientation = 1;
    text->AddPoint(1 + dx, 10 + dy, 0.0);
    cad.AddShape(text);
    auto *dimension = dynamic_cast<TDimension *>(
        add(soDimension, { { 0, 12 }, { 4, 12 }, { 2, 13 }, { 1, 14 } }));
    dimension->FHelpLineDist = -1;
    auto *room = dynamic_cast<TDimensionRoom *>(
        add(soDimRoom, { { 5, 10 }, { 8, 10 }, { 8, 12 }, { 5, 12 } }));
    room->FLabel = QStringLiteral("Flur");
    room->FDrawBorder = false;
    auto *ruler = dynamic_cast<TScaleRuler *>(
        add(soScaleRuler, { { 0, 15 }, { 6, 15 }, { 6, 15.5 }, { 0, 15.5 } }));
    ruler->FScaleDistance = 1.5;
    ruler->FDoubleDrawMode = false;
}

// Adds two groups: a symbol with four children of different kinds, and a rotated group whose
// ModifyChilds is off. Children are only handed to their group, never to the plan directly, and
// each group joins the plan after its children.
void addGroupShapes(TZokCad &cad, float dx, float dy)
{
    auto *symbol = dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup));
    symbol->FSymbolID = 4;
    symbol->FSymbolName = QStringLiteral("Feuerlöscher");
    symbol->FShowInLegende = true;
    symbol->FName = QStringLiteral("Symbol");
    auto child = [&](TShapeObject code, std::initializer_list<QPointF> points) {
        TBaseShape *s = cad.NewShape(code);
        for (const QPointF &p : points)
            s->AddPoint(MyPoint(float(p.x()) + dx, float(p.y()) + dy));
        // Numbers the child from the count so far, so a child has to be added before the next one
        // is made. The line gets 1 and the ellipse 2; the text is made without this helper but
        // still counts, which gives the curved polygon 4.
        s->FSymbolGrpID = int(symbol->Childs().size()) + 1;
        return s;
    };
    TBaseShape *line = child(soPolyLine, { { 0, 20 }, { 1, 20.5 }, { 2, 20 } });
    line->Points[1].Tag = 3;
    line->FColorIndex = 2;
    symbol->AddShape(line);
    auto *ellipse = dynamic_cast<TEllipse *>(child(soEllipse, { { 3, 21 } }));
    ellipse->FRadiusX = 0.5;
    ellipse->FRadiusY = 0.25;
    ellipse->Construct();
    symbol->AddShape(ellipse);
    auto *text = dynamic_cast<TTextObject *>(cad.NewShape(soText));
    text->FText = QStringLiteral("F");
    text->FSizeinMM = 2;
    text->AddPoint(1 + dx, 22 + dy, 0.0);
    text->ReBuild(); // laid out as a read text is
    symbol->AddShape(text);
    auto *curved = dynamic_cast<TCurvedPolygon *>(
        child(soCurvedPolygon, { { 4, 20 }, { 5, 20 }, { 5, 21 }, { 4, 21 } }));
    curved->Construct();
    symbol->AddShape(curved);
    cad.AddShape(symbol);

    auto *fixed = dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup));
    // Set before the children are added, so they enter a group that already has the setting.
    fixed->SetModifyChilds(false);
    fixed->FAngle = 30;
    TBaseShape *rect = child(soRectangle, { { 6, 20 }, { 7, 20 }, { 7, 21 }, { 6, 21 } });
    rect->FSolidFuellung = true;
    fixed->AddShape(rect);
    fixed->AddShape(child(soPolygon, { { 8, 20 }, { 9, 21 }, { 8, 21 } }));
    cad.AddShape(fixed);
}

void addNoteShapes(TZokCad &cad, float dx, float dy)
{
    auto *note = dynamic_cast<TNoteObject *>(addShapeAt(cad, soNoteObject, { { 3, 17 } }, dx, dy));
    note->Notes = { { QStringLiteral("19.12.2026 08:00:00"), QStringLiteral("Riss in der Wand"),
                        QStringLiteral("Prüfer") },
        { QStringLiteral("19.12.2026 08:05:10"), QStringLiteral("Zwei\r\nZeilen"),
            QStringLiteral("Bauleitung") } };
    // A second note object without entries covers the empty list.
    addShapeAt(cad, soNoteObject, { { 5, 17 } }, dx, dy);
}

// Adds a wall set of three walls and a door. Four corners give three walls, each starting where
// the one before ends; the last corner is not joined to the first, so the outline stays open.
void addWallShapes(TZokCad &cad, float dx, float dy)
{
    auto *set = dynamic_cast<TWallSet *>(cad.NewShape(soWallset));
    set->FDickeToUse = 0.3;
    set->FWallInputMode = TMakeParLinesInputMode::imLowerLine;
    const QPointF corners[] = { { 0, 20 }, { 4, 20 }, { 4, 23 }, { 1, 23 } };
    for (int i = 0; i < 3; ++i) {
        auto *wall = dynamic_cast<TWall *>(cad.NewShape(soWall));
        // Gives 0.2, 0.25 and 0.3, so each wall can be recognised by its thickness.
        wall->FDicke = 0.2 + 0.05 * i;
        for (const QPointF &p : { corners[i], corners[i + 1] })
            wall->AddPoint(MyPoint(float(p.x()) + dx, float(p.y()) + dy));
        set->AddWall(wall, false);
    }
    // A door, since walls keep only doors and windows.
    std::unique_ptr<TBaseShape> opening(cad.NewShape(soDoor));
    opening->FDistToPivot = 1;
    opening->FLaenge = 0.9;
    // Only a plain pointer is passed: the door still belongs to this function and is destroyed
    // when it returns.
    set->Walls[1]->AddShapeOnWall(opening.get());
    cad.AddShape(set);
}

// Saves a single shape as one device block, without the rest of a plan. EndBlock has to come
// before the bytes are taken, as it finishes the block that SaveFile leaves open.
QByteArray deviceRecord(TBaseShape &shape, bool appMode)
{
    TMemoryStream stream;
    TTaggedWriter writer(1.0f, stream);
    writer.SetOptions(TTaggedOptions { 1.0f, appMode });
    shape.SaveFile(writer, 1000);
    writer.EndBlock();
    return stream.Data();
}

// Counterpart of deviceRecord. The reader has to be moved onto the first block before a shape can
// be loaded; bytes without a block give null. The shape belongs to the caller and is not added to
// the plan here.
std::unique_ptr<TBaseShape> readDeviceRecord(TZokCad &cad, const QByteArray &bytes)
{
    TMemoryStream stream(bytes);
    TTaggedReader reader(stream);
    if (!reader.NextBlock())
        return nullptr;
    return cad.LoadShapeFromFile(reader);
}

// Lists the common fields of a shape in a fixed order, then its points and hatches. Fields of the
// derived classes, such as radii, texts, notes or walls, are not included, so equal descriptions
// do not prove those equal. With deviceOnly the pen style stays blank, which keeps the later
// fields in place, and only the first six F_SP entries are listed instead of ten.
QString describe(const TBaseShape &s, bool deviceOnly)
{
    QStringList f;
    f << s.FLayer << num(s.FAngle) << QString::number(s.FLocked) << s.FGUID << s.FName
      << QString::number(s.FShowNameWhenSelected) << QString::number(s.Selected())
      << QString::number(s.FSelectable) << QString::number(s.FCenterPointMode)
      << num(s.FCenterPoint.X) << num(s.FCenterPoint.Y) << QString::number(s.FCloseLastPoints)
      << QString::number(s.FSnapToWall) << QString::number(s.FVisible) << num(s.FDistToPivot)
      << num(s.FLaenge) << QString::number(s.FBrush.Color) << QString::number(int(s.FBrush.Style))
      << QString::number(s.FPen.Color)
      << QString::number(s.FPen.Width)
      // The device format keeps the dash style in the extended pen bits only.
      << (deviceOnly ? QString() : QString::number(int(s.FPen.Style))) << s.FFont.Name
      << QString::number(s.FFont.Size()) << QString::number(s.FColorIndex)
      << QString::number(s.FBrushColorIndex) << QString::number(s.FSymbolID)
      << QString::number(s.FShowInLegende) << QString::number(s.FSymbolGrpID) << s.FSymbolName
      << QString::number(s.FColorMode) << num(s.LineWidthMM()) << QString::number(s.KeepRatio())
      << QString::number(s.FSolidFuellung) << QString::number(s.FArrowType)
      << QString::number(s.FArrowPoints) << num(s.FArrowLengthMM);
    for (int i = 0; i < (deviceOnly ? 6 : 10); ++i)
        f << s.F_SP[i];
    for (const TMyPoint &p : s.Points)
        f << QStringLiteral("(%1 %2 %3 %4 %5)")
                 .arg(num(p.X), num(p.Y), QString::number(p.Moveable), QString::number(p.Selected),
                     num(p.bulge));
    // All nine values go into one arg call, so a percent sign with a digit inside a hatch name is
    // not taken for a placeholder. Of the line segments only the number is compared.
    for (const TSchraffur &h : s.Schraffur)
        f << QStringLiteral("[%1 %2 %3 %4 %5 %6 %7 %8 %9]")
                 .arg(h.Name, num(h.Angle), num(h.Scale), num(h.XOffset), num(h.YOffset),
                     num(h.InsP.X), num(h.InsP.Y), QString::number(h.RotateWithShape),
                     QString::number(h.LinienSegs.size()));
    return f.join(QLatin1Char('|'));
}

// Free text such as the title goes in unescaped, so the result is meant for comparing and not for
// parsing.
QString describeHeader(const TPlanHeader &h)
{
    QStringList f;
    f << num(h.Zoom) << num(h.Ratio) << QString::number(h.TopLeft.x())
      << QString::number(h.TopLeft.y()) << QString::number(h.PageWidth)
      << QString::number(h.PageHeight) << num(h.SnapWidth) << QString::number(h.DrawDocumentFrame)
      << QString::number(h.DrawDocumentTitle) << QString::number(h.FrameSettings.BackGroundColor)
      << num(h.FrameSettings.FrameTopMM) << num(h.FrameSettings.FrameRightMM)
      << num(h.FrameSettings.FrameBottomMM) << num(h.FrameSettings.FrameLeftMM)
      << h.TitleSettings.Text << h.TitleSettings.Font.Name
      << QString::number(h.TitleSettings.Font.Size()) << num(h.TitleSettings.HeightMM)
      << QString::number(h.TitleSettings.HAlignment) << QString::number(h.TitleSettings.VAlignment)
      << QString::number(h.TitleSettings.Location.Left)
      << QString::number(h.TitleSettings.Location.Bottom)
      << QString::number(h.TitleSettings.LocationMode) << num(h.ReferenceSnapeWidth)
      << QString::number(h.Option1) << QString::number(h.WorkspaceColor)
      << QString::number(h.MajorGridLineColor) << QString::number(h.MinorGridLineColor)
      << QString::number(h.SelectedShapeColor);
    return f.join(QLatin1Char('|'));
}

// Gives one line for each part of the plan, so a failed comparison points to the layer or shape
// that differs. With deviceOnly the symbol order is left out, along with the shape fields that the
// other overload drops.
QString describe(const TZokCad &cad, bool deviceOnly)
{
    QStringList lines;
    lines << QStringLiteral("header ") + describeHeader(cad.HeaderValues());
    // The three flags after the GUID are printed without separators. The colour index and the last
    // flag come from a second format string whose placeholders start again at 1.
    for (const TLayer *l : cad.Layers)
        lines << QStringLiteral("layer %1|%2|%3%4%5|%6|%7|%8|%9")
                     .arg(l->Name, l->GUID, QString::number(l->Visible), QString::number(l->Locked),
                         QString::number(l->Frozen), QString::number(l->Pen.Color),
                         QString::number(l->Pen.Width), QString::number(int(l->Brush.Style)),
                         num(l->LineWidth))
                + QStringLiteral("|%1|%2").arg(l->ColorIndex).arg(l->IgnoreVisibleLayerSettings);
    for (const TReferenceLine &r : cad.ReferenceLines)
        lines << QStringLiteral("line %1 %2").arg(num(r.Value)).arg(r.RTyp);
    if (!deviceOnly) {
        QStringList order;
        for (int id : cad.FOrderedSymbolList)
            order << QString::number(id);
        lines << QStringLiteral("symbols ") + order.join(QLatin1Char(','));
    }
    for (const TBaseShape *s : cad.Shapes) {
        lines << QStringLiteral("shape %1 ").arg(ShapeTypeOf(s)) + describe(*s, deviceOnly);
        // Children are listed one level deep: a group inside a group appears as a child, but its
        // own children do not.
        if (const auto *group = dynamic_cast<const TGroupedObject *>(s)) {
            lines << QStringLiteral("  children %1 %2")
                         .arg(group->Childs().size())
                         .arg(group->ModifyChilds());
            for (const TBaseShape *c : group->Childs())
                lines << QStringLiteral("  child %1 ").arg(ShapeTypeOf(c))
                        + describe(*c, deviceOnly);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// Gives one character for each of the 22 option sets, in the order of the array, so the tenth
// character belongs to the door options. A new option set has to be added here and in
// setAllDefaultFlags, or tests will not notice it.
QString defaultFlags(const TZokCad &c)
{
    const bool flags[] = { c.DefaultPenOptions.UseOptions, c.DefaultEscapeAreaOptions.UseOptions,
        c.DefaultArrowOptions.UseOptions, c.DefaultBrushOptions.UseOptions,
        c.DefaultLineWidthOptions.UseOptions, c.DefaultLineStyleOptions.UseOptions,
        c.DefaultSchraffurOptions.UseOptions, c.DefaultStairwayOptions.UseOptions,
        c.DefaultWindowOptions.UseOptions, c.DefaultDoorOptions.UseOptions,
        c.DefaultWallOptions.UseOptions, c.DefaultFontOptions.UseOptions,
        c.DefaultPatternGridOptions.UseOptions, c.DefaultDimensionOptions.UseOptions,
        c.DefaultFillOptions.UseOptions, c.DefaultLineArrowOptions.UseOptions,
        c.DefaultEscapeRouteOptions.UseOptions, c.DefaultDirectionArrowOptions.UseOptions,
        c.DefaultGraphicObjectOptions.UseOptions, c.DefaultMiscOptions.UseOptions,
        c.DefaultArcOptions.UseOptions, c.DefaultBSPropertiesOptions.UseOptions };
    QString text;
    for (bool f : flags)
        text += f ? QLatin1Char('1') : QLatin1Char('0');
    return text;
}

void setAllDefaultFlags(TZokCad &c, bool on)
{
    c.DefaultPenOptions.UseOptions = on;
    c.DefaultEscapeAreaOptions.UseOptions = on;
    c.DefaultArrowOptions.UseOptions = on;
    c.DefaultBrushOptions.UseOptions = on;
    c.DefaultLineWidthOptions.UseOptions = on;
    c.DefaultLineStyleOptions.UseOptions = on;
    c.DefaultSchraffurOptions.UseOptions = on;
    c.DefaultStairwayOptions.UseOptions = on;
    c.DefaultWindowOptions.UseOptions = on;
    c.DefaultDoorOptions.UseOptions = on;
    c.DefaultWallOptions.UseOptions = on;
    c.DefaultFontOptions.UseOptions = on;
    c.DefaultPatternGridOptions.UseOptions = on;
    c.DefaultDimensionOptions.UseOptions = on;
    c.DefaultFillOptions.UseOptions = on;
    c.DefaultLineArrowOptions.UseOptions = on;
    c.DefaultEscapeRouteOptions.UseOptions = on;
    c.DefaultDirectionArrowOptions.UseOptions = on;
    c.DefaultGraphicObjectOptions.UseOptions = on;
    c.DefaultMiscOptions.UseOptions = on;
    c.DefaultArcOptions.UseOptions = on;
    c.DefaultBSPropertiesOptions.UseOptions = on;
}

// Replaces the loading or the saving handler of the plan. The handler keeps a reference to the
// log, so the log has to live as long as the plan can still report progress.
void recordProgress(TZokCad &cad, bool loading, ProgressLog &log)
{
    (loading ? cad.OnLoadingProcess : cad.OnSavingProcess)
        = [&log](TObject *, TProgressStage stage, std::uint8_t percent, bool,
              const platform::canvas::TRect &, const QString &) {
              // Percentages and the other stages go into separate lists, so the order within each
              // is kept but not how they were interleaved.
              if (stage == psRunning)
                  log.running << percent;
              else
                  log.stages << stage;
          };
}

// Writes the parts one after another into the same stream, so the order of these calls is the
// layout of the file.
QByteArray planFileBytes(TZokCad &cad)
{
    TMemoryStream stream;
    cad.SaveHeader(stream);
    cad.SaveLayers(stream);
    cad.SaveReferenceLines(stream);
    cad.SaveShapes(stream);
    cad.SaveOrderedSymbolList(stream);
    cad.SaveVerifyCode(stream);
    return stream.Data();
}

// Saves the whole plan in the tagged format, where deviceRecord writes just one shape.
QByteArray deviceBytes(TZokCad &cad, bool appMode)
{
    TMemoryStream stream;
    cad.SaveTagFile(stream, TTaggedOptions { 1.0f, appMode });
    return stream.Data();
}

// The scripted service is installed before the plan is created, so a dialog raised while the plan
// is being set up already reaches the script.
ConverterFixture::ConverterFixture()
    : dialogs(std::make_shared<platform::dialogs::TScriptedDialogService>())
{
    platform::dialogs::SetDialogService(dialogs);
    cad = std::make_unique<TZokCad>(&density96);
}

ConverterFixture::~ConverterFixture()
{
    // The plan goes first, while the scripted service is still installed, in the reverse order of
    // the constructor.
    cad.reset();
    platform::dialogs::SetDialogService(nullptr);
}

// Returns the text of every recorded dialog call in call order. A call without a text still adds
// an empty entry, so the number of entries equals the number of calls.
QStringList ConverterFixture::messages() const
{
    QStringList texts;
    for (const platform::dialogs::TDialogCall &call : dialogs->Calls())
        texts << call.text;
    return texts;
}

} // namespace plantest
