// The one way out of fraction arithmetic that cannot be exact.
#include "musicxml/fraction.h"

namespace fxhost::musicxml {

void FailFraction(const char* what) { throw FractionError(what); }

}  // namespace fxhost::musicxml
