#pragma once

namespace kx::documents {

// Makes the room's windows known to the window registry by class name.
void install();

} // namespace kx::documents
