/*
 * Checks how a suggested drag name becomes a file name: directory parts, leading dots and control
 * characters go, and "foto" stands in when nothing usable is left.
 */
#include "Platform/windows/DirectSave.h"

#include <gtest/gtest.h>

namespace {

// The name a drag's source suggests only ever names a file inside the target's folder.
TEST(DirectSaveFileName, KeepsAPlainNameOfItsOwn) {
    const std::pair<QByteArray, QString> cases[] = {
        {"kedi.jpg", "kedi.jpg"},
        {"Tatil fotoğrafı 1.HEIC", "Tatil fotoğrafı 1.HEIC"},
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {"klasor/", "foto"},
        {"..", "foto"},
        {"a\nb\tc\x7f.png", "abc.png"},
        {"  ", "foto"},
        {"", "foto"},
    };
    for (const auto& [suggested, expected] : cases)
        EXPECT_EQ(platform::directSaveFileName(suggested, QStringLiteral("foto")), expected)
            << suggested.toStdString();
    // The suggestion is 304 bytes long; the limit is counted in UTF-8 bytes, not characters, hence
    // the conversion before measuring.
    const QString longest =
        platform::directSaveFileName(QByteArray(300, 'a') + ".jpg", QStringLiteral("foto"));
    EXPECT_EQ(longest.toUtf8().size(), 200);
}

} // namespace
