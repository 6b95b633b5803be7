#pragma once

#include "platform/rtl/Exception.h"

#include <QString>
#include <QStringList>

#include <exception>

namespace db {

// Error raised by the data-access layer below the handler (an engine or driver error).
// Code is the engine's or driver's numeric error code (0 when it has none); Messages holds
// the server's individual error messages where the engine reports a list of them.
class EDatabaseEngineException : public platform::rtl::Exception
{
public:
    explicit EDatabaseEngineException(QString message, int code = 0, QStringList messages = {})
        : Exception(std::move(message))
        , FErrorCode(code)
        , FMessages(std::move(messages))
    {
    }

    int ErrorCode() const noexcept { return FErrorCode; }
    const QStringList &Messages() const noexcept { return FMessages; }

private:
    int FErrorCode;
    QStringList FMessages;
};

// Raised by the schema operations of the handler and the table editor.
class EDatabaseHandlerException : public EDatabaseEngineException
{
public:
    explicit EDatabaseHandlerException(QString message)
        : EDatabaseEngineException(std::move(message))
    {
    }
};

// An operation that has no statement for the engine of the handler.
class EDatabaseNotSupportedException : public EDatabaseHandlerException
{
public:
    explicit EDatabaseNotSupportedException(const QString &operationName)
        : EDatabaseHandlerException(QStringLiteral("TDatabaseHandler.") + operationName
            + QStringLiteral(" has no Implementation for the current Database-Type"))
    {
    }
};

class EInsertException : public EDatabaseEngineException
{
public:
    explicit EInsertException(QString message)
        : EDatabaseEngineException(std::move(message))
    {
    }
};

class EUpdateException : public EDatabaseEngineException
{
public:
    explicit EUpdateException(QString message)
        : EDatabaseEngineException(std::move(message))
    {
    }
};

class EDeleteException : public EDatabaseEngineException
{
public:
    explicit EDeleteException(QString message)
        : EDatabaseEngineException(std::move(message))
    {
    }
};

// A column reader failed; Inner is the exception that made it fail.
class EFieldException : public EDatabaseEngineException
{
public:
    explicit EFieldException(QString message, std::exception_ptr inner = nullptr)
        : EDatabaseEngineException(std::move(message))
        , FInner(std::move(inner))
    {
    }

    std::exception_ptr InnerException() const noexcept { return FInner; }

private:
    std::exception_ptr FInner;
};

// A database type or engine feature that this build does not implement.
class ENotImplemented : public platform::rtl::Exception
{
public:
    using Exception::Exception;
};

// An operation called in a state where it cannot run (for example a field index that does
// not exist yet).
class EInvalidOperation : public platform::rtl::Exception
{
public:
    using Exception::Exception;
};

} // namespace db
