/*
 * Sends each message box through one replaceable presenter. ShowMessageBox packs its arguments
 * into a request for messagePresenter(), which answers the presenter in `installed` or, while that
 * is null, one that runs a modal QMessageBox. The scoped recorder saves that pointer and puts it
 * back, so nested recorders must end in reverse order.
 */
#include "platform/vcl/message_box.h"

#include <QApplication>
#include <QMessageBox>

namespace vcl {

namespace {

QMessageBox::Icon qtIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

class QtMessagePresenter final : public MessagePresenter {
public:
    void show(const MessageBoxRequest& request) override {
        // With no active window in the application, activeWindow() is null too, and the box opens
        // without an owner.
        QWidget* owner = request.hasOwner ? QApplication::activeWindow() : nullptr;
        QMessageBox box(qtIcon(request.icon), request.caption, request.text, QMessageBox::Ok,
                        owner);
        box.exec();
    }
};

MessagePresenter* installed = nullptr;

} // namespace

MessagePresenter::~MessagePresenter() = default;

void setMessagePresenter(MessagePresenter* presenter) {
    installed = presenter;
}

MessagePresenter& messagePresenter() {
    static QtMessagePresenter real;
    return installed ? *installed : real;
}

void ShowMessageBox(const QString& text, const QString& caption, MessageIcon icon, bool hasOwner) {
    messagePresenter().show(MessageBoxRequest{text, caption, icon, hasOwner});
}

ScopedRecordingPresenter::ScopedRecordingPresenter()
    : previous_(installed) {
    setMessagePresenter(&recorder_);
}

ScopedRecordingPresenter::~ScopedRecordingPresenter() {
    setMessagePresenter(previous_);
}

} // namespace vcl
