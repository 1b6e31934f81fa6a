#pragma once
// A text file of many batches of many readings each, as a combined save writes it, for the archive's
// tests and benchmarks.

#include "files/BatchSheet.h"
#include "files/CsvFile.h"
#include "files/FileFixtures.h"
#include "files/Sheet.h"
#include "model/BatchSource.h"

#include <QFile>

// Batches firstId to firstId + batches - 1 of the same meter, each of `readings` readings; false when it
// was not written.
inline bool WriteManyBatchesFile(const QString &fileName, int batches, int readings, int firstId = 1)
{
    TMeterSource meter{std::make_shared<TDeviceInfo>(Meter(QString::fromLatin1(NewerFirmware), true))};
    QByteArray bytes;
    TQuietStatus quiet;
    for (int i = firstId; i < firstId + batches; ++i) {
        TBatch &batch = *AddBatch(meter.Batches(), readings, QStringLiteral("TANK %1").arg(i), i);
        meter.Adopt(batch);
        TSheet sheet;
        BuildBatchSheet(batch, batch.DeviceInfo(), sheet, quiet);
        if (i > firstId)
            bytes += CsvSectionSeparator(sheet.ColCount());
        bytes += SheetToCsv(sheet);
    }
    return WriteBytes(fileName, bytes);
}
