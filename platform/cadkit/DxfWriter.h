#pragma once

#include "platform/cadkit/CadDrawing.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <unordered_map>
#include <vector>

namespace platform::cadkit {

// One line of a hatch pattern: its angle in degrees, a point it passes through, the offset
// to the next line of its family and the dash lengths (none: a solid line).
struct TDxfPatternLine
{
    double Angle = 0;
    TFPoint Base;
    TFPoint Offset;
    std::vector<double> Dashes;
};

// What the writer needs of an entity beyond the kit model.
struct TDxfEntityExtras
{
    double LineWeightMM = -1; // negative: by layer
    std::vector<TDxfPatternLine> PatternLines; // of a hatch
};

// Writes a kit drawing as a DXF drawing of version AC1021 (UTF-8 text, true colours): the
// header with the unit and extents of HeadVarStruct, the classes, the nine tables (the
// drawing's layers and text styles after layer "0" and style "Standard"), the two layout
// blocks, the model-space entities (LINE, LWPOLYLINE, CIRCLE, ELLIPSE, SPLINE, MTEXT, HATCH,
// IMAGE) and the objects (dictionaries, the two layouts, picture definitions and their
// reactors). Every handle is unique and every object names its owner.
//
// Colours: the by-layer, by-block and foreground values as colour indexes, any other value
// as a true colour. Entities of other kinds are left out, as are splines without control
// points or with a knot count other than controls + degree + 1, and hatches without a path.
// Layer names compare without case, as DXF names do: a second layer of an equal name and
// its entities share the first one's entry. Text values never hold line breaks: MText
// breaks become "\P", any other control character a blank.
class TDxfWriter
{
public:
    explicit TDxfWriter(const TCadDrawing &ADrawing);

    void SetExtras(const TCadEntity *AEntity, TDxfEntityExtras AExtras);
    // All extras at once, replacing those set before.
    void SetExtras(std::unordered_map<const TCadEntity *, TDxfEntityExtras> AExtras)
    {
        FExtras = std::move(AExtras);
    }
    // Extras by the entity's place in the drawing's Entities, replacing such a list set
    // before: no look-up per entity. An entity past the list's end has none; extras set for
    // the entity itself come first.
    void SetExtrasByPlace(std::vector<TDxfEntityExtras> AExtras)
    {
        FExtrasByPlace = std::move(AExtras);
    }
    // The drawing as DXF bytes.
    QByteArray Write() const;
    // Writes into a temporary file beside APath and renames it over APath after the whole
    // file was written; raises ECadError when the file cannot be written, and an existing
    // file stays as it was.
    void SaveToFile(const QString &APath) const;

private:
    const TCadDrawing &FDrawing;
    std::unordered_map<const TCadEntity *, TDxfEntityExtras> FExtras;
    std::vector<TDxfEntityExtras> FExtrasByPlace;
};

// Writes a drawing whose model-space entities are handed over one by one as they are made, so
// that they need not be kept: each is written at once into a temporary file beside the target,
// and the file is put together at Finish (the entities copied within the system where it
// can), written beside the target and renamed over it. The bytes are those TDxfWriter::SaveToFile writes for the drawing holding the same
// entities in the same order with the same extras. The drawing's layers must be complete
// when the writer is made; its header (extents included) and text styles are read at Finish.
// Raises ECadError when a file cannot be written; an existing target stays as it was.
class TDxfStreamWriter
{
public:
    TDxfStreamWriter(const TCadDrawing &ADrawing, const QString &APath);
    ~TDxfStreamWriter();
    TDxfStreamWriter(const TDxfStreamWriter &) = delete;
    TDxfStreamWriter &operator=(const TDxfStreamWriter &) = delete;

    // Writes the entity (left out as TDxfWriter leaves it out); it may go right after.
    void Add(const TCadEntity &AEntity, const TDxfEntityExtras *AExtras);
    void Finish();

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// The DXF line weight (hundredths of a millimetre) nearest to a width in millimetres: one of
// the standard weights; a negative width is by layer (-1).
int DxfLineWeight(double AMillimetres);

} // namespace platform::cadkit
