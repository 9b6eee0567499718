// The class framework in one include: the host binding it stands on and every class group.
#pragma once

#include "finalepdk.h"

#include "fcarticulations.h"
#include "fcbase.h"
#include "fcbrowsers.h"
#include "fccollections.h"
#include "fcentrydetails.h"
#include "fcexpressions.h"
#include "fckeysignatures.h"
#include "fcmeasures.h"
#include "fcnoteentries.h"
#include "fcnoteentrycells.h"
#include "fcnoteentrylayers.h"
#include "fcpages.h"
#include "fcregion.h"
#include "fcstaves.h"
#include "fcstrings.h"
#include "fctexts.h"
#include "fcui.h"
