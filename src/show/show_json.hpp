#pragma once
// The show's JSON form, derived from the records' descriptions in show/show.hpp.
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "base/error.hpp"
#include "show/show.hpp"

namespace vedad {

namespace json {
class Writer;
}

// Reading follows the show file's rules: keys match without regard to case,
// unknown keys are ignored, null leaves a field as it is and makes a list absent, a wrong
// type or a fraction for an integer is an error.
boost::json::value toJSON(const Show& show);
// The compact JSON text of the show, written without building a value first.
void writeJSON(json::Writer& out, const Show& show);
Status fromJSON(const boost::json::value& v, Show& show);
Status fromJSON(const boost::json::value& v, Look& look);
// The text of a show file, and a show from it (not yet validated).
std::string showFileText(const Show& show);
Result<Show> showFromText(std::string_view text);

}  // namespace vedad
