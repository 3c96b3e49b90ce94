/*
 * Both directions share one walk over the text and differ only in how each byte meets its key
 * byte.
 */
#include "Scramble.h"

namespace rw {

namespace {

template <typename Combine>
QByteArray walk(QByteArrayView text, QByteArrayView key, Combine combine)
{
    QByteArray result(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int a = static_cast<unsigned char>(text[i]);
        // With no key, each byte meets 0.
        const int k = key.isEmpty() ? 0 : static_cast<unsigned char>(key[i % key.size()]);
        result[i] = static_cast<char>(combine(a, k));
    }
    return result;
}

} // namespace

QByteArray ScrambleText(QByteArrayView text, QByteArrayView key)
{
    return walk(text, key, [](int a, int k) {
        const int v = a + k;
        // Example: byte 200 with key byte 100 gives 300, stored as 45.
        return v > 255 ? v - 255 : v;
    });
}

QByteArray UnscrambleText(QByteArrayView text, QByteArrayView key)
{
    return walk(text, key, [](int a, int k) {
        const int v = a - k;
        // This reverses the wrap: 45 with key 100 gives -55, back to 200.
        return v < 1 ? v + 255 : v;
    });
}

} // namespace rw
