// The elements of a MusicXML score counted by where they stand: how a score and its export are
// compared element for element, with the texts that carry meaning compared as well.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>

namespace fxhost {

// Where an element stands: outside the parts (0, 0), or in part P, measure M (both counted from
// 1 in the order of the file).
using ElementPlace = std::pair<int, int>;
// "note", "words=Allegro": how many of each stand at each place.
using ElementCensus = std::map<ElementPlace, std::map<std::string, int>>;

// The census of a score (score-partwise, as text or compressed), without the encoding, which
// says who wrote the file; empty when the bytes are not a score.
ElementCensus CensusOf(const std::string& bytes);

// What `before` has and `after` lacks, place by place: "part 1 measure 3: 1 of 2 <note>",
// one line each, over the places `compared` accepts (all when it is empty). `count` is set to
// the number of elements compared.
std::string MissingElements(const ElementCensus& before, const ElementCensus& after, int& count,
                            const std::function<bool(const ElementPlace&)>& compared = {});

}  // namespace fxhost
