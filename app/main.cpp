#include "app/program.h"

#include <QApplication>

#ifdef BINA_HAVE_VIRTUAL_BOARD
#include "quirofone/control/registration.h"
#endif

int main(int argc, char** argv) {
    QApplication application(argc, argv);
#ifdef BINA_HAVE_VIRTUAL_BOARD
    // As an installation registers its control: the virtual board answers for the class id.
    quirofone::registerControl();
#endif
    return bina::runProgram();
}
