#pragma once
// The rules a show must keep before it is played or saved, each fault with its operator message.
#include <string>

#include "base/error.hpp"
#include "show/show.hpp"

namespace vedad {

// The first fault of the show as its operator message, or nothing.
Status validate(const Show& show);
// The cue checks of validate, on their own.
Status validateCues(const Show& show);

// The name rule: UTF-8 text, not blank after trimming, at most 36 code points.
bool validName(const std::string& name);
// "#" and six hexadecimal digits.
bool validColor(const std::string& color);
// "^[a-z0-9-]{1,32}$"
bool validIcon(const std::string& icon);

}  // namespace vedad
