#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace rw {

// A light scrambling of stored texts, byte by byte: each byte plus the byte of the key at the
// same position (the key repeats), wrapping past 255 to 1. Bytes from 1 to 255 never scramble
// to 0, and UnscrambleText gives back exactly what ScrambleText was given.
QByteArray ScrambleText(QByteArrayView text, QByteArrayView key);
QByteArray UnscrambleText(QByteArrayView text, QByteArrayView key);

} // namespace rw
