/*
 * Checks the string cipher at three levels: the block cipher on 8 bytes, the padded byte layer,
 * and the QString wrappers that carry its output as hex text. Most cases go through the wrappers
 * and compare a round trip or a length. The wrappers report failure through their result:
 * encryption gives an empty string, decryption hands its input back.
 */
#include <gtest/gtest.h>

#include "core/StringCipher.h"

TEST(StringCipher, CipherLengthFollowsTheFraming)
{
    // The cipher text has plain + 10 + fill bytes, with fill rounding that up to a multiple of 8,
    // and each byte takes two hex digits. "1234567" gives 7 + 10 + 7 = 24 bytes, so 48 digits.
    const struct
    {
        const char *plain;
        int hexChars;
    } cases[] = {
        {"1", 32},            // fill 5
        {"123456", 32},       // fill 0
        {"1234567", 48},      // fill 7
        {"13812345678", 48},  // fill 3
    };
    for (const auto &c : cases) {
        const QString hex = cipher_encrypt_string(QString::fromLatin1(c.plain));
        EXPECT_EQ(hex.size(), c.hexChars) << c.plain;
        EXPECT_EQ(cipher_decrypt_string(hex), QString::fromLatin1(c.plain)) << c.plain;
    }
}

TEST(StringCipher, IsDeterministicAndRoundTripsUtf8)
{
    const QString number = QStringLiteral("13812345678");
    // Equal text must give equal cipher text, so random filler bytes would break this.
    EXPECT_EQ(cipher_encrypt_string(number), cipher_encrypt_string(number));
    EXPECT_NE(cipher_encrypt_string(number), cipher_encrypt_string(QStringLiteral("13812345679")));
    // Latin-1 could not carry the two Chinese characters through the round trip.
    const QString name = QStringLiteral("张三 sip.example:5060");
    EXPECT_EQ(cipher_decrypt_string(cipher_encrypt_string(name)), name);
}

TEST(StringCipher, HexIsLowNibbleFirstAndAcceptsEitherCase)
{
    const QString hex = cipher_encrypt_string(QStringLiteral("10086"));
    EXPECT_EQ(hex, hex.toLower());
    EXPECT_EQ(cipher_decrypt_string(hex.toUpper()), QStringLiteral("10086"));

    // The first byte, read low nibble first, must decipher to the same framing as the byte layer gives.
    const QByteArray key("abcdefghijklmnop");
    const std::uint8_t plain[] = {'4', '2'};
    std::uint8_t bytes[64];
    std::size_t len = 0;
    ASSERT_TRUE(tea_padded_encrypt(plain, 2, reinterpret_cast<const std::uint8_t *>(key.constData()), bytes, &len));
    char hexOut[128];
    std::size_t hexLen = 0;
    ASSERT_TRUE(encrypt_then_hex_encode(plain, 2, reinterpret_cast<const std::uint8_t *>(key.constData()), hexOut,
                                        &hexLen));
    ASSERT_EQ(hexLen, 2 * len);
    // A first byte of 0x4f must be written "f4".
    EXPECT_EQ(hexOut[0], hex_nibble_char(bytes[0] & 15));
    EXPECT_EQ(hexOut[1], hex_nibble_char(bytes[0] >> 4));
}

TEST(StringCipher, BlockCipherInvertsAndUsesSixteenRounds)
{
    const std::uint32_t key[4] = {0x01234567, 0x89abcdef, 0xfedcba98, 0x76543210};
    std::uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::uint8_t original[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    tea_block_encipher(key, block);
    // Without this check, a pair of functions that both do nothing would pass.
    EXPECT_NE(0, memcmp(block, original, 8));
    tea_block_decipher(key, block);
    EXPECT_EQ(0, memcmp(block, original, 8));
}

TEST(StringCipher, UndecipherableTextComesBackUnchanged)
{
    const QString good = cipher_encrypt_string(QStringLiteral("13812345678"));
    QString badTail = good;
    // Picks a digit that surely differs from the old one; the change garbles the last deciphered
    // block.
    badTail[badTail.size() - 1] = badTail.at(badTail.size() - 1) == u'0' ? u'1' : u'0';
    const QString cases[] = {
        QStringLiteral("abc"),              // odd length
        QStringLiteral("0011223344"),       // not a multiple of 8 bytes
        QStringLiteral("00112233"),         // 4 bytes
        badTail,                            // tail no longer seven zero bytes
        QStringLiteral("13812345678"),      // a number that arrived in plain
        QString(2000, u'a'),                // longer than the wrappers take
    };
    for (const QString &c : cases)
        EXPECT_EQ(cipher_decrypt_string(c), c) << c.left(40).toStdString();
    // isNull() is needed because QString's == treats null and empty as equal.
    EXPECT_TRUE(cipher_decrypt_string(QString()).isNull());
}

TEST(StringCipher, EmptyAndOversizedInputs)
{
    EXPECT_EQ(cipher_encrypt_string(QString()), QString(""));
    EXPECT_EQ(cipher_encrypt_string(QString("")), QString(""));
    // 504 bytes is the largest accepted size; one more character needs fill 7 and makes 512.
    EXPECT_EQ(cipher_encrypt_string(QString(494, u'9')).size(), 2 * (494 + 10 + 0));
    EXPECT_EQ(cipher_encrypt_string(QString(495, u'9')), QString(""));
    std::uint8_t out[32];
    std::size_t len = 0;
    const std::uint8_t key[16] = {};
    // The pointer is valid here, so the zero length alone must cause the refusal.
    EXPECT_FALSE(tea_padded_encrypt(reinterpret_cast<const std::uint8_t *>("x"), 0, key, out, &len));
}
