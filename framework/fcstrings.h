// The collection of framework strings.
#pragma once

#include "fccollections.h"

// A plain collection of FCString objects, which it owns.
class FCStrings : public __FCCollection {
public:
    const char* ClassName() const override { return "FCStrings"; }
};
