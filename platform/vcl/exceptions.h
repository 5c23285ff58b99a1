#pragma once

#include "platform/ole/hresult.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <exception>

namespace vcl {

// The platform's errors. Each records where it was raised, as an offset into the module that
// raised it, for the start-up failure box.
class Exception : public std::exception {
public:
    explicit Exception(QString message);

    const QString& message() const { return message_; }
    const char* what() const noexcept override { return what_.constData(); }
    virtual const char* className() const { return "Exception"; }
    // Offset of the raising code into its module; 0 when it cannot be told.
    std::uintptr_t address() const { return address_; }

protected:
    // Each constructor records its own caller, so the most derived one names the raise site.
    void recordRaiseAddress(const void* returnAddress);

private:
    QString message_;
    QByteArray what_;
    std::uintptr_t address_ = 0;
};

// A text that does not read as a number.
class EConvertError : public Exception {
public:
    explicit EConvertError(QString message);
    const char* className() const override { return "EConvertError"; }
};

// Base of every failure in talking to a control.
class EOleError : public Exception {
public:
    explicit EOleError(QString message);
    const char* className() const override { return "EOleError"; }
};

// A failing status from a control or from the platform.
class EOleSysError : public EOleError {
public:
    // An empty message takes the status's own text (oleErrorText).
    EOleSysError(QString message, ole::HResult errorCode);
    const char* className() const override { return "EOleSysError"; }
    ole::HResult errorCode() const { return errorCode_; }

private:
    ole::HResult errorCode_;
};

// A failure that the control reported with its own description.
class EOleException : public EOleSysError {
public:
    EOleException(QString description, ole::HResult errorCode, QString source);
    const char* className() const override { return "EOleException"; }
    const QString& source() const { return source_; }

private:
    QString source_;
};

// A control that would not activate in its host.
class EOleCtrlError : public EOleError {
public:
    explicit EOleCtrlError(QString message);
    const char* className() const override { return "EOleCtrlError"; }
};

} // namespace vcl
