// The collection of framework strings: everything it does is the plain collection's.
#include "fcstrings.h"
