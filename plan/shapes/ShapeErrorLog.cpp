/*
 * Turns the runtime type of a shape into the short class name that the error dump prints, falling
 * back to the raw type name.
 */
#include "plan/shapes/ShapeErrorLog.h"

#include "plan/shapes/BaseShape.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace plan {

QString ShapeClassName(const TBaseShape *AShape)
{
    if (!AShape)
        return QString();
    const char *mangled = typeid(*AShape).name();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so it must go to free.
    std::unique_ptr<char, void (*)(void *)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
    const qsizetype colon = name.lastIndexOf(QLatin1String("::"));
    return colon >= 0 ? name.mid(colon + 2) : name;
}

} // namespace plan
