// The program's start-up exactly as shipped, except that no control is registered; every box is
// written to standard output instead of waiting for the operator, and so is any window shown.

#include "app/program.h"
#include "platform/vcl/message_box.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>

namespace {

class PrintingPresenter : public vcl::MessagePresenter {
public:
    void show(const vcl::MessageBoxRequest& box) override {
        std::printf("box caption=[%s] icon=%d owner=%d text=[%s]\n",
                    box.caption.toUtf8().constData(), static_cast<int>(box.icon),
                    box.hasOwner ? 1 : 0, box.text.toUtf8().constData());
        std::fflush(stdout);
    }
};

class ShowWatcher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            std::printf("shown %s\n", watched->metaObject()->className());
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    PrintingPresenter presenter;
    vcl::setMessagePresenter(&presenter);
    ShowWatcher watcher;
    application.installEventFilter(&watcher);
    return bina::runProgram();
}
