#pragma once
// Every face the dock can show, in a fixed order, for the dashboard to paint.
#include <vector>

#include "app/app.hpp"
#include "surface/face.hpp"

namespace vedad {

// The face catalog of the live show: no repeats, the first occurrence decides the position, and
// the result depends only on the show. Runs with the lock held; the live state is not changed.
std::vector<Face> catalog(const Live& live);

}  // namespace vedad
