#include "checklists/ui/FontDatabaseFill.h"

#include <QFontDatabase>

namespace checklists {

FontDatabaseFill::FontDatabaseFill()
    // The font database's functions may be called from any thread; the first call fills it.
    : FThread([] { QFontDatabase::families(); })
{
}

FontDatabaseFill::~FontDatabaseFill()
{
    Wait();
}

void FontDatabaseFill::Wait()
{
    if (FThread.joinable())
        FThread.join();
}

} // namespace checklists
