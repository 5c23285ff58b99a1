#include "app/program.h"

#include <QApplication>

#include "quirofone/control/registration.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // As an installation registers its control: the virtual board answers for the class id.
    quirofone::registerControl();
    return bina::runProgram();
}
