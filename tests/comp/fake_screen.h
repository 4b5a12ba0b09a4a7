// What the display and lamp mirrors wrote into the screen's zones.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace fakescreen {
extern int layout;
extern std::vector<std::pair<int, std::string>> writes;
}  // namespace fakescreen
