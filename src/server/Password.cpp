/*
 * Derives and checks PBKDF2-SHA256 password hashes through OpenSSL, kept as
 * "pbkdf2-sha256$iterations$hexdigest" beside a separate hex salt. CheckPassword parses that text,
 * derives again with the stored count and compares in constant time, while CheckPasswordOfNobody
 * spends the same derivation and always answers false. TRightPasswords sits in front of
 * CheckPassword: under a mutex it remembers, by an HMAC under its own random key, the passwords
 * recently found right, so a repeat within `keep` skips the derivation; it also counts the cache
 * misses and the entries held.
 */
#include "Password.h"

#include "Errors.h"

#include <QMessageAuthenticationCode>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {
// Written into new hashes only; CheckPassword takes the count from each stored hash, so hashes
// made with another count still check.
constexpr int Iterations = 120000;
constexpr int DigestBytes = 32;

QByteArray derive(const QString& password, const QByteArray& salt, int iterations)
{
    const QByteArray secret = password.toUtf8();
    QByteArray key(DigestBytes, Qt::Uninitialized);
    // OpenSSL answers 1 on success; any other value throws rather than returning an undefined key.
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()), reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                          iterations, EVP_sha256(), DigestBytes, reinterpret_cast<unsigned char*>(key.data())) != 1)
        throw EHostError(QStringLiteral("A senha não pôde ser verificada (falha do OpenSSL)."));
    return key;
}
} // namespace

QByteArray RandomBytes(int bytes)
{
    QByteArray out(bytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), bytes) != 1)
        throw EHostError(QStringLiteral("A fonte de números aleatórios do sistema falhou."));
    return out;
}

TPasswordHash HashPassword(const QString& password)
{
    // The 16 random bytes go back as 32 hex characters in the second member, apart from the hash
    // text.
    const QByteArray salt = RandomBytes(16);
    return {QStringLiteral("pbkdf2-sha256$%1$%2").arg(Iterations).arg(QString::fromLatin1(derive(password, salt, Iterations).toHex())),
            QString::fromLatin1(salt.toHex())};
}

bool CheckPassword(const QString& password, const QString& hash, const QString& salt)
{
    const QStringList parts = hash.split(QLatin1Char('$'));
    if (parts.size() != 3 || parts[0] != QLatin1String("pbkdf2-sha256"))
        return false;
    // A count that is not a number reads as 0 and is refused; the upper bound limits how much work
    // one stored hash can demand.
    const int iterations = parts[1].toInt();
    if (iterations <= 0 || iterations > 10'000'000)
        return false;
    const QByteArray expected = QByteArray::fromHex(parts[2].toLatin1());
    const QByteArray actual = derive(password, QByteArray::fromHex(salt.toLatin1()), iterations);
    // The sizes are compared first because CRYPTO_memcmp compares a fixed length; its time does
    // not depend on where the bytes differ.
    return expected.size() == actual.size() && CRYPTO_memcmp(expected.constData(), actual.constData(), size_t(actual.size())) == 0;
}

bool CheckPasswordOfNobody(const QString& password)
{
    // Built once. The full derivation runs at the current iteration count and its result is
    // ignored, so an unknown operator costs as much time as a known one.
    static const QString salt = QString::fromLatin1(RandomBytes(16).toHex());
    static const QString hash = QStringLiteral("pbkdf2-sha256$%1$%2").arg(Iterations).arg(QString(DigestBytes * 2, QLatin1Char('0')));
    CheckPassword(password, hash, salt);
    return false;
}

TRightPasswords::TRightPasswords(Clock::duration keep, qsizetype capacity) : m_key(RandomBytes(32)), m_keep(keep), m_capacity(capacity) {}

QByteArray TRightPasswords::Digest(const QString& password, const QString& hash, const QString& salt) const
{
    // The stored hash and salt hold no NUL; the password, last, may hold anything.
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, m_key);
    mac.addData(hash.toUtf8() + '\0' + salt.toUtf8() + '\0');
    mac.addData(password.toUtf8());
    return mac.result();
}

bool TRightPasswords::Check(const QString& password, const QString& hash, const QString& salt, Clock::time_point now)
{
    // The HMAC is the cache key, so the cache holds no password; it is computed before taking the
    // lock.
    const QByteArray digest = Digest(password, hash, salt);
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_right.constFind(digest);
        if (found != m_right.cend() && now - found.value() < m_keep)
            return true;
        // Counted on each miss, just before the full check runs.
        ++m_hashes;
    }
    // The hash runs outside the lock: checks of other passwords do not wait for it.
    if (!CheckPassword(password, hash, salt))
        return false;
    if (m_keep <= Clock::duration::zero())
        return true;   // a memory that keeps nothing
    const std::lock_guard lock(m_mutex);
    // When full, the expired entries go first; with capacity 100, an operator right six minutes
    // ago under a keep of five minutes is dropped before anyone else.
    if (m_right.size() >= m_capacity)
        m_right.removeIf([&](const auto& entry) { return now - entry.value() >= m_keep; });
    if (m_right.size() >= m_capacity)
        m_right.clear();   // a burst of that many operators within `keep`: they pay the hash again
    // A digest already held gets its time renewed, which extends its stay by another `keep`.
    m_right.insert(digest, now);
    return true;
}

qint64 TRightPasswords::HashesComputed() const
{
    const std::lock_guard lock(m_mutex);
    return m_hashes;
}

qsizetype TRightPasswords::Remembered() const
{
    const std::lock_guard lock(m_mutex);
    return m_right.size();
}
