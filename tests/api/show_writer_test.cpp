// The state writes the show without building a JSON value first; its text must stay exactly
// what the show's own encoding gives.
#include <gtest/gtest.h>

#include "base/json.hpp"
#include "show/show_json.hpp"

namespace vedad {
namespace {

TEST(ShowWriter, SameTextAsTheEncodedValue) {
  Show odd = defaults();
  odd.Groups[0] = "<무대> & \"앞\"\n";
  odd.Presets = List<Preset>{Preset{"P", odd.Looks, {}}};  // timings never set
  odd.Cues = List<Cue>{};                                  // set but empty
  odd.Keys[3] = "\u2028";
  Show bare;  // nothing set at all
  for (const Show* s : {&odd, &bare}) {
    std::string streamed;
    json::Writer w(streamed);
    writeJSON(w, *s);
    EXPECT_EQ(streamed, json::encode(toJSON(*s)));
  }
}

TEST(ShowWriter, SeparatorsAroundNestedValues) {
  std::string out;
  json::Writer w(out);
  w.beginArray();
  w.beginObject();
  w.key("a");
  w.beginArray();
  w.endArray();
  w.key("b");
  w.value(boost::json::value{1.5, nullptr});
  w.endObject();
  w.number(int64_t{-2});
  w.string("<");
  w.endArray();
  EXPECT_EQ(out, R"([{"a":[],"b":[1.5,null]},-2,"\u003c"])");
}

}  // namespace
}  // namespace vedad
