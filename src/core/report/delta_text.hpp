#pragma once
// A change from one value to another as a person reads it: a percentage of
// the old value ("+4.0%", "-10.0%"), capped at ten times ("×10+", "-×10+"),
// or the absolute difference when the old value is zero (where a percentage
// means nothing: 0 → 0.0199 is "+0.0199", not "+0.0%"). No change is "0".

#include <string>

namespace pemtic::core {

std::string deltaText(double before, double after);

}  // namespace pemtic::core
