#pragma once
// The key this run signs its files with. The application and vornell-cli unlock a secret key (asking
// for its password once) and install a signer; from then on every report and every saved batch file
// gets its signature beside it. No signer, no signatures.

#include "signing/SigningKeys.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

// What a signature's trusted comment names: the report number or the batch check codes, and the
// inspector.
struct TSignedSubject {
    QString What;
    QString Inspector;
};

class TFileSigner {
public:
    // inspector names the signer when a subject names none.
    TFileSigner(TSecretKey key, QString inspector);

    // The .minisig text for content, its trusted comment naming the subject, the inspector and the
    // time of signing (UTC).
    QByteArray SignatureFor(const QByteArray &content, const TSignedSubject &subject) const;
    // The trusted comment that would be signed now.
    QString TrustedComment(const TSignedSubject &subject) const;
    QString KeyId() const { return KeyIdText(FKey.KeyId); }
    QString PublicKey() const { return PublicKeyLine(FKey.Public()); }

private:
    TSecretKey FKey;
    QString FInspector;
};

// The signer of the secret key file keyFile. password is asked only for a key protected by one. Raises
// with the user's message when the file cannot be read, is no secret key or the password is wrong.
std::shared_ptr<TFileSigner> UnlockSigner(const QString &keyFile, const std::function<QByteArray()> &password,
                                          const QString &inspector);

// The signer of this run; null when files are not signed.
const TFileSigner *RunSigner();
void SetRunSigner(std::shared_ptr<const TFileSigner> signer);

// The signature file that belongs beside a file.
QString SignatureFileOf(const QString &fileName);
