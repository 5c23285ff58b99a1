#pragma once

namespace quirofone {

// Registers the telephony control's class factory under its class id in the process's class
// registry, as an installation registers a control. The program calls it at start.
void registerControl();

} // namespace quirofone
