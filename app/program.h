#pragma once

namespace bina {

// The program once its application object exists and the telephony control is registered:
// builds Form1, creates the control's window, shows Form1 and runs the message loop until it
// closes. A failure while building ends start-up with the "Application Error" box and exit
// code 1; the window is never shown then.
int runProgram();

} // namespace bina
