/*
 * Ties each shape type code to the functions that make and recognise its class, and to its stored
 * and displayed names. One table, filled with the built-in classes on first use, holds the
 * functions; RegisterShapeClass can add or replace entries in it later. FindShapeClass goes from
 * code to class, while ShapeTypeOf goes from a shape to its code by testing it against the entries
 * and remembering the answer per thread. The names sit in a constant array indexed by the same
 * codes, which needs no lock.
 */
#include "plan/shapes/ShapeFactory.h"

#include "plan/shapes/Arc.h"
#include "plan/shapes/Arrow.h"
#include "plan/shapes/BaseShape.h"
#include "plan/shapes/Chairs.h"
#include "plan/shapes/Bezier.h"
#include "plan/shapes/ContainerObject.h"
#include "plan/shapes/CurvedPolygon.h"
#include "plan/shapes/Dimension.h"
#include "plan/shapes/DimensionRoom.h"
#include "plan/shapes/DirectionArrow.h"
#include "plan/shapes/Door.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/EscapeRoute.h"
#include "plan/shapes/Fence.h"
#include "plan/shapes/EnhGraphicObject.h"
#include "plan/shapes/FireBrigadeAccessCurve.h"
#include "plan/shapes/GraphicObject.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Hatch.h"
#include "plan/shapes/NoteObject.h"
#include "plan/shapes/PatternGrid.h"
#include "plan/shapes/PolyAngle.h"
#include "plan/shapes/PolyLine.h"
#include "plan/shapes/Polygon.h"
#include "plan/shapes/Rectangle.h"
#include "plan/shapes/RevisionCloud.h"
#include "plan/shapes/ScaleRuler.h"
#include "plan/shapes/Stair.h"
#include "plan/shapes/TableObject.h"
#include "plan/shapes/TextObject.h"
#include "plan/shapes/Tubular.h"
#include "plan/shapes/Wall.h"
#include "plan/shapes/Window.h"
#include "plan/shapes/XRefObject.h"

#include <QHash>

#include <array>
#include <atomic>
#include <mutex>
#include <typeinfo>

namespace plan {

namespace {

// One more than the highest code. It sizes the name array and the class table alike, so a new code
// needs a new row at its own index; a missing last row would compile and leave null names.
constexpr int codeCount = 37;
constexpr int unassignedCode = 32;

struct TShapeNames
{
    const char16_t *TypeName;
    const char16_t *DisplayName;
};

// Per code: the stored type name and the display name.
constexpr std::array<TShapeNames, codeCount> shapeNames { {
    { u"BaseObject", u"Polylinie" },
    { u"PolyLine", u"Polylinie" },
    { u"Ellipse", u"Ellipse" },
    { u"Rectangle", u"Rechteck" },
    { u"Polyangle", u"N-Eck" },
    { u"Arc", u"Bogen" },
    { u"Tubular", u"Schlauch" },
    { u"Bezier", u"Bezier" },
    { u"Polygon", u"Polygon" },
    { u"Text", u"Text" },
    { u"Group", u"Gruppe" },
    { u"Graphic", u"Grafik" },
    { u"Wallset", u"Wandzug" },
    { u"Wall", u"Wand" },
    { u"Hatch", u"Füllung" },
    { u"Stair", u"Treppe" },
    { u"Door", u"Tür" },
    { u"Window", u"Fenster" },
    { u"Dimension", u"Maßlinie" },
    { u"DimRoom", u"Raummaß" },
    { u"Escape", u"Fluchtbereich" },
    { u"Arrow", u"Pfeil" },
    { u"Container", u"Container" },
    { u"PatternGrid", u"Planraster" },
    { u"Chairs", u"Stühle" },
    { u"Table", u"Tisch" },
    { u"Fence", u"Zaun" },
    { u"DirectionArrow", u"Laufrichtungspfeil" },
    { u"EscapeRoute", u"Fluchtweg" },
    { u"ScaleRuler", u"Maßstabsleiste" },
    { u"CurvedPolygon", u"Polylinie" },
    { u"", u"Polylinie" },
    { u"", u"" },
    { u"RevisionCloud", u"Polylinie" },
    { u"XRef", u"XRef" },
    { u"NoteObject", u"Notiz" },
    { u"FireBrigadeAccessCurve", u"Feuerwehrzufahrt - Kurve" },
} };

// Guards every array index taken from a caller's code: 0 to 36 pass except 32, so -1, 32 and 37
// are refused.
bool isAssigned(int code)
{
    return code >= 0 && code < codeCount && code != unassignedCode;
}

// The registered classes; the plain base shape and the kinds of the plan core are always
// there. Classes register once at program start; plans are converted on worker threads, so
// reads take the lock too.
struct TShapeClassTable
{
    // Guards Entries and Present. It is not recursive, so an IsInstance function, which runs under
    // it, must not call back into the factory.
    std::mutex Lock;
    std::array<TShapeClassEntry, codeCount> Entries {};
    std::array<bool, codeCount> Present {};
    // Counts the changes of the table, so that kinds remembered before a change are not used.
    std::atomic<unsigned> Generation { 0 };

    // Runs without the lock, because the table is first built inside classTable(), where no other
    // thread can reach it yet. The order of these calls does not matter: matching goes by code.
    TShapeClassTable()
    {
        add(ShapeClassEntry<TBaseShape>(soBaseObject));
        add(ShapeClassEntry<TPolyLinie>(soPolyLine));
        add(ShapeClassEntry<TEllipse>(soEllipse));
        add(ShapeClassEntry<TRectangle>(soRectangle));
        add(ShapeClassEntry<TPolyAngle>(soPolyangle));
        add(ShapeClassEntry<TArc>(soArc));
        add(ShapeClassEntry<TTubular>(soTubular));
        add(ShapeClassEntry<TBezier>(soBezier));
        add(ShapeClassEntry<TPolygon>(soPolygon));
        add(ShapeClassEntry<TEscapeArea>(soEscape));
        add(ShapeClassEntry<TArrow>(soArrow));
        add(ShapeClassEntry<TWallSet>(soWallset));
        add(ShapeClassEntry<TWall>(soWall));
        add(ShapeClassEntry<TTextObject>(soText));
        add(ShapeClassEntry<TGroupedObject>(soGroup));
        add(ShapeClassEntry<TContainerObject>(soContainer));
        add(ShapeClassEntry<TXRefObject>(soXRef));
        add(ShapeClassEntry<TDimension>(soDimension));
        add(ShapeClassEntry<TDimensionRoom>(soDimRoom));
        add(ShapeClassEntry<TDirectionArrow>(soDirectionArrow));
        add(ShapeClassEntry<TEscapeRoute>(soEscapeRoute));
        add(ShapeClassEntry<TScaleRuler>(soScaleRuler));
        add(ShapeClassEntry<TCurvedPolygon>(soCurvedPolygon));
        add(ShapeClassEntry<TRevisionCloud>(soRevisionCloud));
        add(ShapeClassEntry<TNoteObject>(soNoteObject));
        add(ShapeClassEntry<TStair>(soStair));
        add(ShapeClassEntry<TDoor>(soDoor));
        add(ShapeClassEntry<TWindow>(soWindow));
        add(ShapeClassEntry<TGraphicObject>(soGraphic));
        add(ShapeClassEntry<TEnhGraphicObject>(soEnhGraphic));
        add(ShapeClassEntry<TFireBrigadeAccessCurve>(soFireBrigadeAccessCurve));
        add(ShapeClassEntry<THatch>(soHatch));
        add(ShapeClassEntry<TChairs>(soChairs));
        add(ShapeClassEntry<TTableObject>(soTable));
        add(ShapeClassEntry<TFence>(soFence));
        add(ShapeClassEntry<TPatternGrid>(soPatternGrid));
    }

    // The code must have passed isAssigned, as it is used as an index unchecked. Once the table is
    // shared, the caller must hold Lock. The counter goes up last, so a thread that sees the new
    // number can also see the new entry.
    void add(const TShapeClassEntry &AEntry)
    {
        Entries[AEntry.Code] = AEntry;
        Present[AEntry.Code] = true;
        Generation.fetch_add(1, std::memory_order_release);
    }
};

TShapeClassTable &classTable()
{
    // A local static is built on first use, by one thread only, so classes that register during
    // program start find it ready whatever the order of their initialisers.
    static TShapeClassTable table;
    return table;
}

} // namespace

void RegisterShapeClass(const TShapeClassEntry &AEntry)
{
    // Unusable entries are dropped silently. This keeps the rule that a present entry has both
    // functions, which ShapeTypeOf relies on when it calls IsInstance without a check.
    if (!isAssigned(AEntry.Code) || !AEntry.NewInstance || !AEntry.IsInstance)
        return;
    TShapeClassTable &table = classTable();
    std::lock_guard guard(table.Lock);
    table.add(AEntry);
}

const TShapeClassEntry *FindShapeClass(int ACode)
{
    if (!isAssigned(ACode))
        return nullptr;
    TShapeClassTable &table = classTable();
    std::lock_guard guard(table.Lock);
    // The answer points into the table, so it stays valid after the lock is released, but
    // registering the same code again overwrites what it points to.
    return table.Present[ACode] ? &table.Entries[ACode] : nullptr;
}

TShapeObject ShapeTypeOf(const TBaseShape *AShape)
{
    if (!AShape)
        return soBaseObject;
    TShapeClassTable &table = classTable();
    // The kind follows from the dynamic type alone; readers and painters ask for every shape,
    // so each thread remembers the kinds of the types it has met until the table changes.
    struct TKnownKinds
    {
        // A start value that the table's small counter does not have, so a thread's first call
        // takes the reset below.
        unsigned Generation = ~0u;
        QHash<const std::type_info *, TShapeObject> Kinds;
    };
    thread_local TKnownKinds known;
    // Read before the lock on purpose. If a class is registered between here and the search, the
    // answer is filed under the older number and thrown away on the next call, so a stale kind
    // does not last.
    const unsigned generation = table.Generation.load(std::memory_order_acquire);
    if (known.Generation != generation) {
        known.Kinds.clear();
        known.Generation = generation;
    }
    const std::type_info *type = &typeid(*AShape);
    if (const auto it = known.Kinds.constFind(type); it != known.Kinds.cend())
        return *it;
    std::lock_guard guard(table.Lock);
    // In code order, a later match wins: a class derived from another listed class comes
    // after it (escape areas and plan grids are polygons).
    TShapeObject result = soBaseObject;
    // Code 0 is the fallback and needs no test. An escape area, for example, matches polygon at 8
    // and then its own class at 20, so 20 is the result. A derived class with a lower code than
    // its base would be reported as the base.
    for (int code = 1; code < codeCount; ++code) {
        if (table.Present[code] && table.Entries[code].IsInstance(AShape))
            result = TShapeObject(code);
    }
    known.Kinds.insert(type, result);
    return result;
}

// Codes without a class are stored as 0, the base shape, so 32 or -1 is never written.
std::uint16_t ShapeObjectToWord(int AShapeObject)
{
    return isAssigned(AShapeObject) ? std::uint16_t(AShapeObject) : 0;
}

// Unknown words from a file become the base shape instead of failing: 32 and 40 both give 0.
TShapeObject ShapeWordToShapeObject(std::uint16_t AWord)
{
    return isAssigned(AWord) ? TShapeObject(AWord) : soBaseObject;
}

QString ShapeOjectToString(int AShapeObject)
{
    if (!isAssigned(AShapeObject))
        return QString();
    return QString::fromUtf16(shapeNames[AShapeObject].TypeName);
}

TShapeObject ShapeStringToShapeObject(const QString &AName)
{
    if (AName.isEmpty())
        return soBaseObject;
    // The comparison is exact, including case: "Polyangle" gives 4, but "PolyAngle" matches no row
    // and ends as the base shape.
    for (int code = 0; code < codeCount; ++code) {
        if (AName == QString::fromUtf16(shapeNames[code].TypeName))
            return TShapeObject(code);
    }
    return soBaseObject;
}

QString Get_ShapeStr(const TBaseShape *AShape)
{
    if (!AShape)
        return QString();
    // The index needs no check, since ShapeTypeOf answers only codes from 0 to 36.
    return QString::fromUtf16(shapeNames[ShapeTypeOf(AShape)].DisplayName);
}

} // namespace plan
