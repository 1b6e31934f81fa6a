// Key and signature files of any form: reading fails only with its message, checking never fails and
// never calls a signature good that the key did not make. A protected key is read as far as its
// header: deriving a key from the file's scrypt limits would only measure scrypt.
#include "model/Errors.h"
#include "signing/Signature.h"
#include "signing/SigningKeys.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const TSecretKey key = NewSecretKey();
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    // VORNELL_SIGNATURE_SEEDS=DIR writes a key pair and a signature there once, for the corpus.
    if (const QByteArray seeds = qgetenv("VORNELL_SIGNATURE_SEEDS"); !seeds.isEmpty()) {
        static bool written = false;
        const auto put = [&](const char *name, const QByteArray &bytes) {
            if (FILE *f = std::fopen((seeds + '/' + name).constData(), "wb")) {
                std::fwrite(bytes.constData(), 1, bytes.size(), f);
                std::fclose(f);
            }
        };
        if (!written) {
            put("minisig", SignContent(key, "content", QStringLiteral("comment")));
            put("pub", PublicKeyFileText(key.Public()));
            put("key", SecretKeyFileText(key, "pw", {524288, 16777216}));
            written = true;
        }
    }
    try {
        ReadPublicKey(input);
    } catch (const Error &) {
    }
    try {
        if (!SecretKeyHasPassword(input))
            ReadSecretKey(input, [] { return QByteArray("pw"); });
    } catch (const Error &) {
    }
    if (CheckSignature(key.Public(), "content", input).State == TSignatureCheck::Good &&
        !input.contains("trusted comment: comment"))
        std::abort(); // only the signature made of this content and comment is good
    return 0;
}
