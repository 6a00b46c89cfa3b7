// The name that a mistyped one most likely meant, for an error message.
#pragma once

#include <string>
#include <vector>

namespace tpctl {

// "; did you mean NAME?" for the name nearest to word, by a small edit distance (case aside: a
// letter changed, added, dropped or two swapped, at most one for a word of up to 4 letters and
// two for a longer one); "" when none is that near.
std::string DidYouMean(const std::string& word, const std::vector<std::string>& names);

}  // namespace tpctl
