// Editing a container in place: opening it (its children become working copies in the plan,
// everything else is blocked), closing it (the working copies become its children again),
// and the banner that closes it.
#include "plan/document/ZokCad.h"

#include "plan/shapes/ContainerObject.h"

#include <memory>
#include <utility>
#include <vector>

namespace plan {

void TZokCad::SetActiveContainer(TContainerObject *AContainer)
{
    if (IsContainerActive() || !AContainer)
        return;
    FUndoRedoStack->Clear();
    // Events and the undo block end cleared however the opening ends.
    TUndoAndEventLocks locks(*this, true);
    const qsizetype before = Shapes.size();
    FActiveContainer = AContainer;
    for (TBaseShape *s : std::as_const(Shapes))
        s->FPreCalcContBlocked = true;
    try {
        for (const TBaseShape *child : AContainer->Childs()) {
            std::unique_ptr<TBaseShape> copy = deselectedCopy(child);
            if (!copy)
                continue;
            copy->FPreCalcContBlocked = false;
            addShapeOwned(std::move(copy));
        }
    } catch (...) {
        // The container keeps its children: the copies made so far go and the plan is open
        // again as before.
        while (Shapes.size() > before)
            freeShape(Shapes.takeLast());
        for (TBaseShape *s : std::as_const(Shapes))
            s->FPreCalcContBlocked = false;
        FActiveContainer = nullptr;
        throw;
    }
    for (qsizetype i = AContainer->FChilds.size() - 1; i >= 0; --i)
        freeShape(AContainer->FChilds[i]);
    AContainer->FChilds.clear();
    locks.Release();
    DoPreCalc_VisibilityAndModifiableCheck();
}

void TZokCad::EndActiveContainer()
{
    if (!IsContainerActive())
        return;
    {
        TUndoAndEventLocks locks(*this, true);
        auto *container
            = dynamic_cast<TContainerObject *>(GetShapeByGUID(FActiveContainer.AContainerGUID));
        // While a container is open every shape that was in the plan before is blocked, the
        // container among them. A plan without any blocked shape was replaced since (the
        // container went with it): its shapes are no working copies and stay.
        bool anyBlocked = false;
        for (const TBaseShape *s : std::as_const(Shapes))
            if (s->FPreCalcContBlocked) {
                anyBlocked = true;
                break;
            }
        if (container || anyBlocked) {
            if (container) {
                // All copies are made before the container takes any, so a copy that raises
                // leaves the container and the working copies as they were.
                std::vector<std::unique_ptr<TBaseShape>> copies;
                auto copyOf = [this](const TBaseShape *ASource) {
                    std::unique_ptr<TBaseShape> copy = deselectedCopy(ASource);
                    if (copy)
                        copy->FPreCalcContBlocked = false;
                    return copy;
                };
                for (const TBaseShape *s : std::as_const(Shapes)) {
                    if (s->FPreCalcContBlocked)
                        continue;
                    const auto *inner = dynamic_cast<const TContainerObject *>(s);
                    if (!inner) {
                        if (std::unique_ptr<TBaseShape> copy = copyOf(s))
                            copies.push_back(std::move(copy));
                        continue;
                    }
                    // A container placed inside the open one is dissolved into it.
                    const TArrMyShapes &children = inner->Childs();
                    for (qsizetype j = 0; j < children.size(); ++j) {
                        std::unique_ptr<TBaseShape> copy = copyOf(children[j]);
                        if (!copy)
                            continue;
                        takeSymbolPart(*copy, *inner, j);
                        copies.push_back(std::move(copy));
                    }
                }
                for (std::unique_ptr<TBaseShape> &copy : copies)
                    container->AddShape(copy.release());
            }
            for (qsizetype i = Shapes.size() - 1; i >= 0; --i)
                if (i < Shapes.size() && !Shapes[i]->FPreCalcContBlocked)
                    DeleteShape(int(i));
        }
        for (TBaseShape *s : std::as_const(Shapes))
            s->FPreCalcContBlocked = false;
    }
    DoPreCalc_VisibilityAndModifiableCheck();
    FActiveContainer = nullptr;
    Repaint();
}

bool TZokCad::IsOverContainerBanner(int X, int Y) const
{
    // The banner's rectangle, its right and bottom edges outside.
    return IsContainerActive() && X >= RulerOffset + 10 && X < RulerOffset + 280
        && Y >= RulerOffset + 10 && Y < RulerOffset + 40;
}

void TZokCad::HighlightContainerBanner(int X, int Y, platform::canvas::TCanvas &ACanvas)
{
    if (IsOverContainerBanner(X, Y))
        DrawContainerModeBanner(ACanvas, true);
}

} // namespace plan
