#pragma once
// Ed25519 key pairs in minisign's file formats. A key file is two lines: "untrusted comment: " with
// free text, then the key in base64. The public key is "Ed", the 8-byte key ID and the 32-byte key;
// the secret key adds the key derivation ("Sc" for scrypt, or none), the checksum algorithm ("B2"), a
// salt and the scrypt limits, and holds the key ID, the 64-byte secret key and a BLAKE2b-256 checksum,
// XORed with a stream derived from the password. Every failure raises an Error with the user's message.

#include "model/Errors.h"

#include <QByteArray>
#include <QString>
#include <functional>

// The password does not open the secret key: the one failure that asking again may mend.
class WrongPasswordError : public Error {
public:
    WrongPasswordError()
        : Error(QStringLiteral("Wrong password for the secret key."))
    {}
};

struct TPublicKey {
    QByteArray KeyId; // 8 bytes, as the files hold them
    QByteArray Key;   // 32 bytes
};

struct TSecretKey {
    QByteArray KeyId; // 8 bytes
    QByteArray Key;   // 64 bytes: the seed, then the public key
    TPublicKey Public() const;
};

// How hard the password is made to guess: scrypt's operations and memory. The default is the one
// minisign uses for its own keys (1 GiB); a key file may declare any other.
struct TKdfLimits {
    quint64 OpsLimit;
    quint64 MemLimit;
    static TKdfLimits Sensitive();
};

// A fresh key pair with a random key ID.
TSecretKey NewSecretKey();

// The key ID as minisign prints it: the 8 bytes read as a little-endian number, in upper-case hex.
QString KeyIdText(const QByteArray &keyId);
// The public key as one base64 line, the form minisign's -P takes.
QString PublicKeyLine(const TPublicKey &key);

// A public key file, or the key's base64 line on its own.
TPublicKey ReadPublicKey(const QByteArray &text);
QByteArray PublicKeyFileText(const TPublicKey &key);

// Whether a secret key file is protected by a password; raises when it is no secret key file at all.
bool SecretKeyHasPassword(const QByteArray &text);
// password is asked only when the file is protected. Raises "Wrong password for the secret key." when
// the checksum does not confirm the key, and never returns a key whose halves do not belong together.
TSecretKey ReadSecretKey(const QByteArray &text, const std::function<QByteArray()> &password);
// The file protected by password with the given limits; an empty password is refused.
QByteArray SecretKeyFileText(const TSecretKey &key, const QByteArray &password,
                             const TKdfLimits &limits = TKdfLimits::Sensitive());
