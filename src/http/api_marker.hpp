#pragma once
// The value of the X-Talvik header that every API call must carry. A page of another site
// cannot set a custom header without the browser asking first, so the header proves that the
// call comes from the program's own dashboard or from the key command. The dashboard's script
// sends the same value; a test compares the two.
namespace vedad {

inline constexpr char kApiMarker[] = "1";

}  // namespace vedad
