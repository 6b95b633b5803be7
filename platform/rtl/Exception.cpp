/*
 * Stores a message with its UTF-8 copy, and throws the silent EAbort.
 */
#include "platform/rtl/Exception.h"

namespace platform::rtl {

Exception::Exception(QString message)
    : FMessage(std::move(message))
    , FUtf8(FMessage.toUtf8())
{
}

void Abort()
{
    throw EAbort();
}

} // namespace platform::rtl
