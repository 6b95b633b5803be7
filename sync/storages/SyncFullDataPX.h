#pragma once

#include "sync/core/SyncFull.h"

#include <QString>

#include <array>
#include <cstdint>

// The common base of the checklist product's records: a row of [Strukture], [Checklists] or
// [Images] with three aspects, each with its own edit stamp ("My") and the stamp last taken
// over from the other side ("Pc"), and the parent row's GUID. The records load and save
// through the data context of the side concerned; they own nothing but their values (and,
// through the base, a picture's file content).
namespace db {
class TDatabaseQuery;
}

namespace synchronisation {

class PellixSide;
class PellixStatement;
class TSQLite3Statement;

class TSyncFullDataPX : public TSyncFullData
{
public:
    // The registry entry of TypeID; starts cleared with every change kind in its save mode.
    explicit TSyncFullDataPX(std::int32_t TypeID);

    const QString &ParentGuID() const { return FParentGuID; }

    // The six stamps (My and Pc of the three aspects) as the first six parameters; 0 as NULL.
    virtual void BindEditStamps(db::TDatabaseQuery &Query);
    virtual void BindEditStamps(TSQLite3Statement &Statement);

    // Checklist records have no stream form.
    void Write(TSyncBinaryWriter &) override { }
    void Read(TSyncBinaryReader &) override { }
    void Read(platform::rtl::TStream &) override { }

    // The parent GUID to save: for a row that the run moved, the GUID of its nearest ancestor
    // row in the comparison tree that is not a dummy; else FParentGuID.
    QString GetParentGuID(TSyncReferences &References) const;
    // Writes an existing row's stamps and/or parent as the save mode asks (nothing without
    // syncItm_EditChange and syncItm_NodeChange); raises ESaveException without effect.
    void SaveNodeAndOrEdit(TSyncLocalContext &Context, TSyncReferences &References,
        std::int32_t BothID, std::int32_t EditID, std::int32_t NodeID, std::int64_t RowID,
        std::int64_t ParentID);
    void SaveNodeAndOrEdit(TSyncOtherContext &Context, TSyncReferences &References,
        std::int32_t BothID, std::int32_t EditID, std::int32_t NodeID, std::int64_t RowID,
        std::int64_t ParentID);

    void Load(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Save(TSyncLocalContext &Context, TSyncReferences &References) override;
    void SaveEdit(TSyncLocalContext &Context, TSyncReferences &References) override;
    void SaveNode(TSyncLocalContext &Context, TSyncReferences &References) override;
    void Load(TSyncOtherContext &Context, TSyncReferences &References) override;
    void Save(TSyncOtherContext &Context, TSyncReferences &References) override;
    void SaveEdit(TSyncOtherContext &Context, TSyncReferences &References) override;
    void SaveNode(TSyncOtherContext &Context, TSyncReferences &References) override;

    void Clear() override;

protected:
    using TStamps = std::array<platform::rtl::TDateTime, 6>;
    // My and Pc of the first, second and third aspect, in binding order.
    virtual TStamps editStamps() const = 0;
    virtual void setEditStamps(const TStamps &Stamps) = 0;
    // Each Pc stamp takes its My stamp.
    void mirrorStamps();
    void bindStamps(PellixStatement &Statement) const;
    void readStamps(const PellixStatement &Statement, int FirstColumn);

    // The side-neutral operations behind the eight overrides.
    virtual void load(PellixSide &Side, TSyncReferences &References) = 0;
    virtual void save(PellixSide &Side, TSyncReferences &References) = 0;
    virtual void saveEdit(PellixSide &Side, TSyncReferences &References);
    void saveNode(PellixSide &Side, TSyncReferences &References);

    void saveNodeAndOrEdit(PellixSide &Side, std::int32_t BothID, std::int32_t EditID,
        std::int32_t NodeID, std::int64_t RowID, std::int64_t ParentID);
    // The device's stamps update of the row (statement EditID, OtherID as ?7).
    void saveDeviceStamps(PellixSide &Side, std::int32_t EditID);
    // Raises ESaveException "<class>SaveEdit(..) OtherID not avaiable." and the like.
    void ensureRowID(PellixSide &Side, const QString &Operation) const;
    void markSaved(PellixSide &Side);
    // True when the save mode holds a change that needs the whole row written.
    bool needsFullWrite(bool WithFile) const;

    // What the records differ in for the shared steps: the select that finds a parent row
    // (1000 or 2000), the tag of their lookups and the partial update statements (x201).
    virtual std::int32_t parentSelectID() const = 0;
    virtual QString tag() const = 0;
    virtual std::int32_t partialUpdateBase() const = 0;

    QString FParentGuID;
};

// The GUID text of the row in a lower-case form without braces (empty for the empty GUID).
QString PellixGuIDText(const QString &Text);

} // namespace synchronisation
