#pragma once
// The inspection details entered for the batches of this run, by batch: the batch window edits them,
// the reports print them. A batch read again (Read All, an import of the same file) keeps its details.

#include "model/InspectionDetails.h"

class TBatch;

TInspectionDetails BatchDetails(const TBatch &batch);
void SetBatchDetails(const TBatch &batch, const TInspectionDetails &details);
