#pragma once

#include <QtGlobal>

namespace synchronisation {

// The host's kind of data, one byte as the initialise exports hand it over. Values other
// than the two named ones are possible and are kept as they are.
enum TSyncAppDataType : quint8 { syncVarnokData = 0, syncPellixData = 1 };

// The data kind in force for the whole library. The initialise exports set it before the
// library starts; the text loaders read it each time they run. Any thread may read it.
class TSyncAppData
{
public:
    static TSyncAppDataType DataType();
    static void SetDataType(TSyncAppDataType value);
};

} // namespace synchronisation
