#pragma once

// What the code under test writes to standard error with qWarning while this lives; it is
// still written, for the test's log.

#include <QStringList>
#include <QtGlobal>

namespace bina::testing {

class CapturedWarnings {
public:
    CapturedWarnings()
        : previous_(qInstallMessageHandler(&CapturedWarnings::handle)) {
        current() = this;
    }
    ~CapturedWarnings() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    CapturedWarnings(const CapturedWarnings&) = delete;
    CapturedWarnings& operator=(const CapturedWarnings&) = delete;

    const QStringList& lines() const { return lines_; }

private:
    static CapturedWarnings*& current() {
        static CapturedWarnings* capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (CapturedWarnings* self = current()) {
            if (type == QtWarningMsg)
                self->lines_ << text;
            if (self->previous_)
                self->previous_(type, context, text);
        }
    }

    QtMessageHandler previous_;
    QStringList lines_;
};

} // namespace bina::testing
