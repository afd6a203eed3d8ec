#pragma once
// What one dock tile or strip display shows. Key pictures are stored per face.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>

namespace vedad {

struct Face {
  std::string Name;
  std::string Icon;
  std::string A;
  std::string B;
  std::string Action;
  int64_t Number = 0;
  bool operator==(const Face&) const = default;
  auto operator<=>(const Face& o) const {
    return std::tie(Name, Icon, A, B, Action, Number) <=>
           std::tie(o.Name, o.Icon, o.A, o.B, o.Action, o.Number);
  }
};

// The face of an empty tile t (0-14).
Face blankFace(int tile);

// The three faces always on the strip, top to bottom.
extern const std::array<Face, 3> stripFaces;

// The normal and the lit picture of a face, as JPEG bytes in the dock's form.
using KeyPictures = std::array<std::string, 2>;
// Prepared key pictures by face.
using Artwork = std::map<Face, KeyPictures>;

}  // namespace vedad
