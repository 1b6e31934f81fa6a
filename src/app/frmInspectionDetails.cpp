#include "app/frmInspectionDetails.h"

#include "model/Errors.h"
#include "model/Prompts.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TfrmInspectionDetails::TfrmInspectionDetails(const TInspectionDetails &details, Prompts &prompts, QWidget *parent)
    : QDialog(parent)
    , FPrompts(prompts)
    , FDetails(details)
{
    setWindowTitle(QStringLiteral("Inspection Details"));
    auto *job = new QGroupBox(QStringLiteral("Inspection"), this);
    auto *jobForm = new QFormLayout(job);
    const auto line = [this](const QString &text) {
        auto *edit = new QLineEdit(text, this);
        edit->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);
        return edit;
    };
    edtProject = line(details.Project);
    edtClient = line(details.Client);
    edtStructure = line(details.Structure);
    edtLocation = line(details.Location);
    edtInspector = line(details.Inspector);
    txtRemarks = new QPlainTextEdit(details.Remarks, this);
    txtRemarks->setTabChangesFocus(true);
    txtRemarks->setFixedHeight(fontMetrics().lineSpacing() * 4 + 12);
    jobForm->addRow(QStringLiteral("&Project"), edtProject);
    jobForm->addRow(QStringLiteral("&Client"), edtClient);
    jobForm->addRow(QStringLiteral("&Structure"), edtStructure);
    jobForm->addRow(QStringLiteral("&Location"), edtLocation);
    jobForm->addRow(QStringLiteral("&Inspector"), edtInspector);
    jobForm->addRow(QStringLiteral("&Remarks"), txtRemarks);

    auto *method = new QGroupBox(QStringLiteral("Method"), this);
    auto *methodForm = new QFormLayout(method);
    edtStandard = line(details.Standard);
    fedtPatchArea = line(DetailAmountToStr(details.PatchArea));
    fedtWaterVolume = line(DetailAmountToStr(details.WaterVolume));
    methodForm->addRow(QStringLiteral("S&tandard"), edtStandard);
    methodForm->addRow(QStringLiteral("Patch &area (mm²)"), fedtPatchArea);
    methodForm->addRow(QStringLiteral("&Water volume (ml)"), fedtWaterVolume);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmInspectionDetails::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(job);
    layout->addWidget(method);
    layout->addWidget(buttons);
}

void TfrmInspectionDetails::accept()
{
    TInspectionDetails entered;
    try {
        entered.PatchArea = StrToDetailAmount(fedtPatchArea->text(), QStringLiteral("Patch area"));
        entered.WaterVolume = StrToDetailAmount(fedtWaterVolume->text(), QStringLiteral("Water volume"));
    } catch (const std::exception &e) {
        FPrompts.Message(TMsgKind::Warning, MessageOf(e), TMsgButtons::Ok);
        return; // the dialog stays open for the value to be mended
    }
    entered.Project = edtProject->text().trimmed();
    entered.Client = edtClient->text().trimmed();
    entered.Structure = edtStructure->text().trimmed();
    entered.Location = edtLocation->text().trimmed();
    entered.Inspector = edtInspector->text().trimmed();
    entered.Remarks = txtRemarks->toPlainText().trimmed();
    entered.Standard = edtStandard->text().trimmed();
    FDetails = entered;
    QDialog::accept();
}
