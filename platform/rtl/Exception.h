#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <utility>

namespace platform::rtl {

// Base of every exception the project raises. Carries a user-readable message;
// what() gives the same text in UTF-8 for logs and test output.
class Exception : public std::exception
{
public:
    explicit Exception(QString message);

    const QString &Message() const noexcept { return FMessage; }
    const char *what() const noexcept override { return FUtf8.constData(); }

    // The exception this one was raised for, when code wrapped a caught error in its own;
    // logs walk this chain. Empty when there is none.
    const std::exception_ptr &InnerException() const noexcept { return FInnerException; }
    void SetInnerException(std::exception_ptr inner) noexcept
    {
        FInnerException = std::move(inner);
    }
    // A stack trace taken where the error arose; empty when none was taken.
    const QString &StackTrace() const noexcept { return FStackTrace; }
    void SetStackTrace(QString trace) noexcept { FStackTrace = std::move(trace); }

private:
    QString FMessage;
    QByteArray FUtf8;
    std::exception_ptr FInnerException;
    QString FStackTrace;
};

// A text or number that cannot be converted (bad GUID text, bad number, bad date).
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// Stream errors: a read past the end, a write that failed.
class EStreamError : public Exception
{
public:
    using Exception::Exception;
};

class EReadError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};

class EWriteError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};

// Base of the file-stream errors: a file that cannot be created or opened.
class EFileStreamError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};

class EFCreateError : public EFileStreamError
{
public:
    using EFileStreamError::EFileStreamError;
};

class EFOpenError : public EFileStreamError
{
public:
    using EFileStreamError::EFileStreamError;
};

// A file operation on named files failed (delete, rename, copy).
class EFilerError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};

// An input/output operation failed; ErrorCode is errno or 0 when unknown.
class EInOutError : public Exception
{
public:
    explicit EInOutError(QString message, int errorCode = 0)
        : Exception(std::move(message))
        , ErrorCode(errorCode)
    {
    }
    int ErrorCode;
};

// An argument out of its allowed range or otherwise unusable.
class EArgumentException : public Exception
{
public:
    using Exception::Exception;
};

class EArgumentOutOfRangeException : public EArgumentException
{
public:
    using EArgumentException::EArgumentException;
};

// An operation this object or format does not offer.
class ENotSupportedException : public Exception
{
public:
    using Exception::Exception;
};

// The silent exception: ends an operation without an error message.
class EAbort : public Exception
{
public:
    EAbort()
        : Exception(QStringLiteral("Operation aborted"))
    {
    }
    using Exception::Exception;
};

// Raises EAbort.
[[noreturn]] void Abort();

// An operating-system call failed; Code is errno (or the call's own code).
class EOSError : public Exception
{
public:
    EOSError(QString message, int code)
        : Exception(std::move(message))
        , FCode(code)
    {
    }
    int Code() const noexcept { return FCode; }

private:
    int FCode;
};

} // namespace platform::rtl
