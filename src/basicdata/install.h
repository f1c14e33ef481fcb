#pragma once

namespace kx::basicdata {

// Makes the basic-data windows known to the window registry.
void install();

} // namespace kx::basicdata
