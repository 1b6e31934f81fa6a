#pragma once
// Signatures in minisign's .minisig format: four lines, an untrusted comment, the signature ("ED", the
// key ID and an Ed25519 signature of the content's BLAKE2b-512 hash), the trusted comment, and a
// second signature over the first signature and the trusted comment, so that the comment cannot be
// changed either.

#include "signing/SigningKeys.h"

#include <QByteArray>
#include <QString>

// The .minisig text for content. Line ends in the comment become spaces: it is one line.
QByteArray SignContent(const TSecretKey &key, const QByteArray &content, const QString &trustedComment);

struct TSignatureCheck {
    enum TState {
        Good,     // made by the key over this content, the trusted comment as it was signed
        Bad,      // the content or the trusted comment changed, or another signature
        OtherKey, // made by another key (KeyId names it)
        Damaged,  // no signature file of minisign's form (cut short, garbled)
    };
    TState State = Damaged;
    QString KeyId;
    QString TrustedComment; // as signed; only for Good
};

// Checks a .minisig text for content against key; never raises.
TSignatureCheck CheckSignature(const TPublicKey &key, const QByteArray &content, const QByteArray &signature);
