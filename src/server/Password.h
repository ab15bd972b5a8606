#pragma once
// Operators' passwords exist only as salted PBKDF2-HMAC-SHA256 hashes.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <chrono>
#include <mutex>

struct TPasswordHash {
    QString hash;   // "pbkdf2-sha256$<iterations>$<hex digest>"
    QString salt;   // hex
};

TPasswordHash HashPassword(const QString& password);
bool CheckPassword(const QString& password, const QString& hash, const QString& salt);

// Takes as long as CheckPassword of a stored hash and answers false: the check of an operator
// who does not exist, so that codes cannot be told apart by the time their check takes.
bool CheckPasswordOfNobody(const QString& password);

// The passwords a server found right, remembered for a while, so that a supervisor who confirms
// approval after approval through a morning costs one hash, not one per approval. What is kept
// is no password, nor anything that a copy of the store could check guesses against: a keyed
// digest (HMAC-SHA256, under a key drawn when the memory is made, held by nothing else) of the
// password together with the stored hash and salt it was found right against. A password
// changed since is a new stored hash: the memory does not know it. A wrong password is never
// remembered, so every guess pays the whole hash. The lockouts and counts of checks are the
// caller's, whatever the memory answers.
class TRightPasswords {
public:
    using Clock = std::chrono::steady_clock;
    // Remembers each right password for `keep` (none: nothing, every check computes its hash),
    // at most `capacity` of them. A server's `keep` is its session policy's.
    explicit TRightPasswords(Clock::duration keep, qsizetype capacity = 4096);

    // CheckPassword, answered without the hash for a password found right against the same
    // stored hash less than `keep` ago (counted from the hash that found it, not from its uses).
    bool Check(const QString& password, const QString& hash, const QString& salt, Clock::time_point now = Clock::now());

    // The hashes computed so far (checks the memory could not answer).
    qint64 HashesComputed() const;
    qsizetype Remembered() const;

private:
    QByteArray Digest(const QString& password, const QString& hash, const QString& salt) const;

    const QByteArray m_key;
    const Clock::duration m_keep;
    const qsizetype m_capacity;
    mutable std::mutex m_mutex;
    QHash<QByteArray, Clock::time_point> m_right;   // digest, when its hash found it right
    qint64 m_hashes = 0;
};

// `bytes` bytes from the system's cryptographic random source.
QByteArray RandomBytes(int bytes);
