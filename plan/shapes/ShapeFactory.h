#pragma once

#include <QString>

#include <cstdint>

namespace plan {

class TBaseShape;
class TPlanShapeHost;

// The shape type code that the plan file, the device format, the clipboard and the undo
// history store in front of every shape. 32 has no class.
enum TShapeObject : std::uint8_t {
    soBaseObject = 0,
    soPolyLine = 1,
    soEllipse = 2,
    soRectangle = 3,
    soPolyangle = 4,
    soArc = 5,
    soTubular = 6,
    soBezier = 7,
    soPolygon = 8,
    soText = 9,
    soGroup = 10,
    soGraphic = 11,
    soWallset = 12,
    soWall = 13,
    soHatch = 14,
    soStair = 15,
    soDoor = 16,
    soWindow = 17,
    soDimension = 18,
    soDimRoom = 19,
    soEscape = 20,
    soArrow = 21,
    soContainer = 22,
    soPatternGrid = 23,
    soChairs = 24,
    soTable = 25,
    soFence = 26,
    soDirectionArrow = 27,
    soEscapeRoute = 28,
    soScaleRuler = 29,
    soCurvedPolygon = 30,
    soEnhGraphic = 31,
    soRevisionCloud = 33,
    soXRef = 34,
    soNoteObject = 35,
    soFireBrigadeAccessCurve = 36,
};

// Makes a shape in both construction steps: the C++ constructor, then its Create().
template <typename T> T *NewShapeObject(TPlanShapeHost *AOwner)
{
    T *shape = new T(AOwner);
    try {
        shape->Create();
    } catch (...) {
        delete shape;
        throw;
    }
    return shape;
}

// One class of the factory: how to make it and how to recognise its instances (derived
// classes included).
struct TShapeClassEntry
{
    TShapeObject Code = soBaseObject;
    TBaseShape *(*NewInstance)(TPlanShapeHost *AOwner) = nullptr;
    // Tells by the dynamic type alone (ShapeTypeOf remembers its answers per type).
    bool (*IsInstance)(const TBaseShape *AShape) = nullptr;
};

template <typename T> TShapeClassEntry ShapeClassEntry(TShapeObject ACode)
{
    return TShapeClassEntry { ACode,
        [](TPlanShapeHost *owner) -> TBaseShape * { return NewShapeObject<T>(owner); },
        [](const TBaseShape *shape) { return dynamic_cast<const T *>(shape) != nullptr; } };
}

// Adds or replaces the class of a code; the shape classes register at program start.
void RegisterShapeClass(const TShapeClassEntry &AEntry);
// The class of a code, or null when none is registered (32 and codes above 36 never are).
const TShapeClassEntry *FindShapeClass(int ACode);
// The code of the nearest registered class in the shape's inheritance chain; 0 for a plain
// base shape, an unregistered class or null.
TShapeObject ShapeTypeOf(const TBaseShape *AShape);

// The conversions of the code, its English type name and the German display name.
std::uint16_t ShapeObjectToWord(int AShapeObject);
TShapeObject ShapeWordToShapeObject(std::uint16_t AWord);
QString ShapeOjectToString(int AShapeObject);
TShapeObject ShapeStringToShapeObject(const QString &AName);
// The display name of the shape's code; "Polylinie" for codes without one, empty for null.
QString Get_ShapeStr(const TBaseShape *AShape);

} // namespace plan
