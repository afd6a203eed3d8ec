/*
 * Supplies the fixed faces; their numbers start at 1 and keep the blanks distinct as Artwork keys.
 */
#include "surface/face.hpp"

namespace vedad {

Face blankFace(int tile) {
  return Face{"", "blank", "#10121a", "", "", tile + 1};
}

const std::array<Face, 3> stripFaces = {
    Face{"KR", "brand", "#bafa57", "", "", 1},
    Face{"KR570", "brand", "#ffffff", "", "", 2},
    Face{"Vedad", "brand", "#bafa57", "", "", 3},
};

}  // namespace vedad
