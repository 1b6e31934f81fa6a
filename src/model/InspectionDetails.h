#pragma once
// Where, for whom and how a batch's readings were taken, as the report prints them: the job, the
// inspector, free remarks and the method the surface density conversion assumes. A plain value.

#include "model/BatchStatistics.h"

#include <QList>
#include <QString>
#include <utility>

struct TInspectionDetails {
    QString Project;
    QString Client;
    QString Structure;
    QString Location;
    QString Inspector;
    QString Remarks;
    // The method: the meter's factor of 1.2 mg/m² per µS/cm holds for this patch and this water.
    QString Standard = QStringLiteral("ISO 8502-6 / ISO 8502-9");
    double PatchArea = 1250; // mm²
    double WaterVolume = 3;  // ml

    bool operator==(const TInspectionDetails &) const = default;
};

// The labels and values in the order the report and the window show them; an empty text shows as
// empty, the method always.
QList<std::pair<QString, QString>> DetailLines(const TInspectionDetails &details);
// "Patch area" (mm²) and "Water volume" (ml) typed by the user: a number above 0 in the user's format;
// raises an error naming the field otherwise.
double StrToDetailAmount(const QString &text, const QString &field);
// The amounts as shown: no trailing zeros, the user's decimal separator.
QString DetailAmountToStr(double value);

// "All readings within the limit of L mg/m²" or "N of M readings above the limit of L mg/m²", over the
// readings that have a figure; empty without a limit.
QString VerdictLine(const TBatchStatistics &statistics, TAcceptanceLimit limit);
