// The Measure Spacing command: the host spaces the notes of the selected measures while every
// selected measure keeps its width.
#pragma once

#include "framework/finaleframework.h"

// Visits measures twice: the first pass parks each selected measure's width in the measure
// object's userValue, the second writes it back and saves the record. The region is not owned.
class FCMeasureIteratorHandler : public FCIteratorHandler {
public:
    explicit FCMeasureIteratorHandler(FCMusicRegion* measureRegion) : region(measureRegion) {}

    bool Iterate(__FCBase* object) override;

    FCMusicRegion* region;
    bool storePass = true;
};

// Runs the command on the region's measures; neither argument is owned.
void MeasureSpacing(FCUI* ui, FCMusicRegion* region);
