#include "app/program.h"

#include "platform/vcl/error_box.h"
#include "platform/vcl/exceptions.h"
#include "telephony/quirofoneLib_TLB.h"
#include "ui/Bina.h"

#include <QApplication>
#include <exception>
#include <memory>

namespace bina {

int runProgram() {
    std::unique_ptr<TForm1> window;
    try {
        window = std::make_unique<TForm1>();
        // Activation may fail; it must fail here, outside Qt, not inside the window's showing.
        window->Qfon->HandleNeeded();
    } catch (const std::exception& e) {
        window.reset();
        vcl::ShowApplicationError(e);
        return 1;
    } catch (...) {
        window.reset();
        vcl::ShowApplicationError(vcl::Exception(QStringLiteral("Unknown failure")));
        return 1;
    }
    window->show();
    const int code = QApplication::exec();
    window.reset();
    return code;
}

} // namespace bina
