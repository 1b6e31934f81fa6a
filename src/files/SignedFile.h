#pragma once
// Putting a written file in place together with its signature: when the run signs its files, the
// signature of the new content goes into FILE.minisig beside the name given, and both the file and its
// signature are complete before either replaces an earlier one. A file written in place (a device
// node, a FIFO) gets no signature.

#include "signing/FileSigner.h"

#include <QString>

class TFileReplacement;

// out has its content written; fileName is the name it was created for. False when anything fails:
// then neither the file nor its signature has been replaced.
bool CommitWithSignature(TFileReplacement &out, const QString &fileName, const TSignedSubject &subject);
