#pragma once
// A list that remembers whether it was ever set: a list never set is written as JSON null,
// an empty list that was set as [].
#include <initializer_list>
#include <vector>

namespace vedad {

template <class T>
class List : public std::vector<T> {
 public:
  List() = default;
  List(std::initializer_list<T> items) : std::vector<T>(items), set_(true) {}
  explicit List(std::vector<T> items) : std::vector<T>(std::move(items)), set_(true) {}

  // Set: given a value (even an empty one) rather than left absent.
  bool present() const { return set_ || !this->empty(); }
  void markPresent() { set_ = true; }

  bool operator==(const List& other) const {
    return present() == other.present() &&
           static_cast<const std::vector<T>&>(*this) == static_cast<const std::vector<T>&>(other);
  }

 private:
  bool set_ = false;
};

}  // namespace vedad
