#include "model/InspectionDetails.h"

#include "model/Conversions.h"
#include "model/Errors.h"
#include "model/UserLocale.h"

#include <cmath>

QList<std::pair<QString, QString>> DetailLines(const TInspectionDetails &details)
{
    return {
        {QStringLiteral("Project"), details.Project},
        {QStringLiteral("Client"), details.Client},
        {QStringLiteral("Structure"), details.Structure},
        {QStringLiteral("Location"), details.Location},
        {QStringLiteral("Inspector"), details.Inspector},
        {QStringLiteral("Standard"), details.Standard},
        {QStringLiteral("Patch area"), DetailAmountToStr(details.PatchArea) + QStringLiteral(" mm²")},
        {QStringLiteral("Water volume"), DetailAmountToStr(details.WaterVolume) + QStringLiteral(" ml")},
    };
}

double StrToDetailAmount(const QString &text, const QString &field)
{
    const std::optional<double> value = TryStrToFloat(text);
    if (!value || !std::isfinite(*value) || *value <= 0 || *value >= 1e9)
        throw ConvertError(QStringLiteral("%1 has to be a number above 0.").arg(field));
    return *value;
}

QString DetailAmountToStr(double value)
{
    QString text = QString::number(value, 'f', 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text.replace(QLatin1Char('.'), UserLocale::Current().DecimalSeparator);
}

QString VerdictLine(const TBatchStatistics &statistics, TAcceptanceLimit limit)
{
    if (!limit)
        return {};
    const int above = statistics.AboveLimit.value_or(0);
    if (above == 0)
        return QStringLiteral("All readings within the limit of %1 mg/m²").arg(*limit);
    return QStringLiteral("%1 of %2 readings above the limit of %3 mg/m²")
        .arg(above)
        .arg(statistics.Readings)
        .arg(*limit);
}
