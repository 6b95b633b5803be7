#pragma once

#include "platform/cadkit/CadDrawing.h"
#include "platform/cadkit/DxfGroups.h"

#include <array>
#include <span>
#include <string>
#include <unordered_map>

namespace platform::cadkit {

// The groups of one entity or table entry, as collected.
using TDxfGroups = std::span<const TDxfGroup>;

// Names (layers, line types, styles, blocks) are few and stand at most entities. KeptName
// keeps one copy of a name's characters for the program's life and returns a string over it:
// copies of that string share the characters without counting references, and an entity
// holding it has nothing to release at its end. What is kept is bounded (KeptNameCharacters in
// all, names up to KeptNameLength); beyond that, and for an empty name, the name is returned
// as it is.
constexpr qsizetype KeptNameLength = 256;
constexpr qsizetype KeptNameCharacters = 256 * 1024;
QString KeptName(const QString &name);
// The characters kept so far.
qsizetype KeptNamesSize();

// Reads a DXF file's sections into a new drawing. Lists grow by the groups present; no count
// in the file sizes anything. Entities of kinds the kit does not know and entities with
// values that are not finite or too large are skipped and counted.
class TDxfReader
{
public:
    TDxfReader(const QByteArray &bytes, QString folder, TCadProgress progress);
    std::unique_ptr<TCadDrawing> Read();

private:
    bool next();
    [[noreturn]] void fail(const QString &what) const;
    void expectNext();
    void readHeader();
    void readTables();
    void readBlocks();
    void readEntitySection();
    void readObjects();
    void skipSection();
    // Reads the groups up to the next group 0 into the buffer (groups()); the current group is
    // the 0 that starts them.
    void collect();
    TDxfGroups groups() const { return { FBuffer.data(), FBufferCount }; }
    // Reads entities while the current group starts one, until a 0 group named stop.
    // paperSpace, when given, gets the places in into of the entities read in paper space.
    void readEntities(std::vector<TCadEntityPtr> &into, std::string_view stop,
        std::vector<std::size_t> *paperSpace = nullptr);
    TCadEntityPtr readEntity();
    bool interpret(TCadEntity &e, TDxfGroups groups);
    void readHatchPaths(TCadEntity &e, TDxfGroups g, std::size_t &i);
    void finish();
    void buildLayouts();
    void makeMTextBlock(TCadEntity &e);
    QString text(std::string_view bytes);
    // A copy of the one string kept for these bytes; assigned by moving it in.
    QString interned(std::string_view bytes);
    void progress();

    TDxfGroupReader FGroups;
    QString FFolder;
    TCadProgress FProgress;
    int FLastPercent = 0;
    // The position of the next progress check; never without a callback.
    long long FNextProgress = 0;
    std::unique_ptr<TCadDrawing> FDrawing;
    TDxfGroup FCur;
    bool FHave = false;
    bool FUtf8 = false;
    // The groups collect() read: the first FBufferCount; the storage is kept between calls.
    std::vector<TDxfGroup> FBuffer;
    std::size_t FBufferCount = 0;
    std::unordered_map<std::string, QString> FInterned;
    struct InternSlot
    {
        std::string_view Key;
        const QString *Value = nullptr;
    };
    std::array<InternSlot, 64> FInternCache {};
    std::unordered_map<std::uint64_t, QString> FBlockRecords; // handle -> block name
    struct LayoutObject
    {
        QString Name;
        int TabOrder = 0;
        std::uint64_t BlockRecord = 0;
    };
    std::vector<LayoutObject> FLayoutObjects;
    std::unordered_map<std::uint64_t, QString> FImageDefs;
    std::uint64_t FMaxHandle = 0;
    std::vector<TCadEntity *> FPending; // inserts, images, MTexts, leaders
    // The places of the drawing's entities in paper space, in their order.
    std::vector<std::size_t> FPaperEntities;
};

} // namespace platform::cadkit
