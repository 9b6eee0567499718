// The class framework in one include: the host binding it stands on and every class group.
#pragma once

#include "pdk/finalepdk.h"

#include "framework/fcarticulations.h"
#include "framework/fcbase.h"
#include "framework/fcbrowsers.h"
#include "framework/fccollections.h"
#include "framework/fcentrydetails.h"
#include "framework/fcexpressions.h"
#include "framework/fckeysignatures.h"
#include "framework/fcmeasures.h"
#include "framework/fcnoteentries.h"
#include "framework/fcnoteentrycells.h"
#include "framework/fcnoteentrylayers.h"
#include "framework/fcpages.h"
#include "framework/fcregion.h"
#include "framework/fcstaves.h"
#include "framework/fcstrings.h"
#include "framework/fctexts.h"
#include "framework/fcui.h"
