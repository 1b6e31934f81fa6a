#pragma once
// The inspection details of a batch: where and for whom its readings were taken, by whom, remarks, and
// the method the surface density conversion assumes.

#include "model/InspectionDetails.h"

#include <QDialog>

class Prompts;
class QLineEdit;
class QPlainTextEdit;

class TfrmInspectionDetails : public QDialog {
    Q_OBJECT
public:
    TfrmInspectionDetails(const TInspectionDetails &details, Prompts &prompts, QWidget *parent = nullptr);

    // The details as entered; valid once the dialog was accepted.
    const TInspectionDetails &Details() const { return FDetails; }
    void accept() override;

    QLineEdit *edtProject;
    QLineEdit *edtClient;
    QLineEdit *edtStructure;
    QLineEdit *edtLocation;
    QLineEdit *edtInspector;
    QPlainTextEdit *txtRemarks;
    QLineEdit *edtStandard;
    QLineEdit *fedtPatchArea;
    QLineEdit *fedtWaterVolume;

private:
    Prompts &FPrompts;
    TInspectionDetails FDetails;
};
