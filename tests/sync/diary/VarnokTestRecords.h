#pragma once

#include "sync/diary/SyncFullKontakt.h"

// Records for the tests of the shared code: a diary record base with the class-specific
// operations left empty, so that a test adds only what it looks at.
namespace varnoktest {

template <class Base> class TestRecord : public Base
{
public:
    using Base::Base;
    using synchronisation::TSyncFullDataVK::Read;
    using synchronisation::TSyncFullDataVK::Write;

    void Load(synchronisation::TSyncLocalContext &, synchronisation::TSyncReferences &) override { }
    void Save(synchronisation::TSyncLocalContext &, synchronisation::TSyncReferences &) override { }
    void Load(synchronisation::TSyncOtherContext &, synchronisation::TSyncReferences &) override { }
    void Save(synchronisation::TSyncOtherContext &, synchronisation::TSyncReferences &) override { }
    QString GetDisplayText() const override { return {}; }
    void Equalise(synchronisation::TSyncFullData *Source, synchronisation::TSyncItmChanges) override
    {
        this->EqualiseData(Source);
    }
    void Write(synchronisation::TSyncDataContextVK *, synchronisation::TSyncBinaryWriter &) override
    {
    }
    void Read(synchronisation::TSyncDataContextVK *, synchronisation::TSyncBinaryReader &) override
    {
    }
};

} // namespace varnoktest
