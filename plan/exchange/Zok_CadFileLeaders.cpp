// Leaders, dimensions and viewports. A leader brings its path as a polyline and registers the
// entities of its annotation block, which the walk imports on its own, so that they take
// their colours through the annotation's insert. Dimensions bring nothing; a viewport makes
// the drawing's first layout the current one.
#include "plan/exchange/Zok_CadFile.h"

namespace plan::exchange {

using namespace platform::cadkit;

void TZok_CadFile::ImportLeader(const TCadEntity &Entity)
{
    if (Entity.EntType != ceLeader)
        return;
    if (Entity.Details().IsSpline) {
        showMessage(QStringLiteral("ImportLeader als Spline"));
        return;
    }
    ImportPolyLine(Entity);
    const TCadEntity *annotation = Entity.Details().Annotation;
    if (!annotation || !annotation->Block)
        return;
    m_olLeadInserts.clear();
    m_MerkerTemp1 = nullptr;
    m_olLeadInserts.reserve(annotation->Block->Entities.size());
    for (const TCadEntityPtr &e : annotation->Block->Entities) {
        auto merker = std::make_unique<TMerker>(int(e->Handle), annotation);
        merker->m_Handle64 = e->Handle;
        m_MerkerTemp1 = merker.get();
        m_olLeadInserts.push_back(std::move(merker));
    }
}

void TZok_CadFile::ImportViewPortBegin(const TCadEntity &)
{
    if (m_sgCadImage)
        m_sgDXFCurrentLayoutRef = m_sgCadImage->GetLayout(0);
}

const TCadEntity *TZok_CadFile::GetInsertByHandle(std::uint64_t AHandle) const
{
    for (const auto &m : m_olLeadInserts)
        if (m->m_Handle64 == AHandle)
            return m->m_ent;
    return nullptr;
}

} // namespace plan::exchange
