#pragma once

namespace kx::reports {

// Makes the room's windows known to the window registry by class name.
void install();

} // namespace kx::reports
