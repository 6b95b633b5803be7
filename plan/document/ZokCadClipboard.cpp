#include "plan/document/ZokCadClipboard.h"

#include "plan/shapes/BaseShape.h"

namespace plan {

TZokCadClipboard::~TZokCadClipboard()
{
    Clear();
}

void TZokCadClipboard::Clear()
{
    for (QList<TBaseShape *> *list : { &ClipboardShapes, &ClipboardWallObjects }) {
        while (!list->isEmpty())
            delete list->takeLast();
    }
}

} // namespace plan
